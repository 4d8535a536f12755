// The updater's system on Windows: the feed and the setup program fetched
// by WinHTTP with the runtime step's rules (https only, no redirect to
// http, the automatic proxy, a cap, time limits), the download kept in a
// private folder below the temporary folder and held from its first byte,
// its digest by CNG, its publisher by WinVerifyTrust, and only a verified
// setup copied into the profile's Updates folder to wait for the close.
#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <chrono>
#include <cstdint>

#include "system/environment.h"
#include "system/error_text.h"
#include "system/files.h"
#include "system/held_file_win.h"
#include "system/https_download_win.h"
#include "system/long_path_win.h"
#include "system/private_folder_win.h"
#include "system/random.h"
#include "system/sha256.h"
#include "system/verbatim_path.h"
#include "system/wide_text.h"
#include "update/held_setup_win.h"
#include "update/setup_launch_win.h"
#include "update/setup_publisher_win.h"
#include "update/signed_feed.h"
#include "update/updates.h"

namespace corvanel::update {
namespace {

constexpr wchar_t user_agent[] = L"corvanel-update";
constexpr wchar_t installation_id_file[] = L"installation-id";

std::string last_error() { return system::os_error_text(static_cast<std::uint32_t>(GetLastError())); }

system::DownloadOptions download_options(const UpdateSettings& settings, std::uint64_t max_bytes) {
  return {user_agent, max_bytes, std::chrono::milliseconds(settings.wait_limit),
          std::chrono::milliseconds(settings.download_time_limit)};
}

class WindowsUpdateSystem final : public UpdateSystem {
 public:
  WindowsUpdateSystem(const UpdateSettings& settings, std::wstring waiting_folder)
      : settings_(settings), waiting_folder_(std::move(waiting_folder)) {}

  Result<std::string> fetch_feed(const std::string& url) override {
    std::string feed;
    auto fetched = system::download_https(system::to_wide(url), download_options(settings_, max_feed_bytes),
                                          [&feed](std::span<const char> piece) -> Result<void> {
                                            feed.append(piece.data(), piece.size());
                                            return {};
                                          });
    if (!fetched) return std::move(fetched).error();
    return feed;
  }

  Result<std::unique_ptr<DownloadedSetup>> download_setup(const std::string& url, std::uint64_t size) override {
    auto folder = system::PrivateFolder::make(L"corvanel-update-", L"corvanel-setup.exe");
    if (!folder) return std::move(folder).error();
    auto file = system::HeldFile::create(folder->file_path());
    if (!file) return std::move(file).error();
    auto hasher = system::Sha256::start();
    if (!hasher) return std::move(hasher).error();
    std::uint64_t received = 0;
    HANDLE handle = file->handle();
    auto downloaded = system::download_https(
        system::to_wide(url), download_options(settings_, size), [&](std::span<const char> piece) -> Result<void> {
          DWORD written = 0;
          if (!WriteFile(handle, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr) ||
              written != piece.size()) {
            return make_error("cannot write it: " + last_error());
          }
          hasher->add({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
          received += piece.size();
          return {};
        });
    if (!downloaded) return std::move(downloaded).error();
    if (auto finished = file->finish_writing(); !finished) return std::move(finished).error();
    auto digest = hasher->finish();
    if (!digest) return std::move(digest).error();
    return std::unique_ptr<DownloadedSetup>(
        std::make_unique<HeldSetup>(std::move(*folder), std::move(*file), received, *digest, waiting_folder_));
  }

  std::int64_t now() override {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  Result<InstallationId> installation_id() override {
    const std::wstring path = waiting_folder_ + L"\\" + installation_id_file;
    if (auto kept = read_installation_id_file(path)) return *kept;
    InstallationId id{};
    if (auto filled = system::fill_random(id); !filled) return std::move(filled).error();
    if (auto made = system::make_folders(system::to_utf8(waiting_folder_)); !made) {
      return make_error("cannot make the folder for it: " + made.error().message);
    }
    const system::Handle file = system::file_handle(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::string text = installation_id_text(id);
    DWORD written = 0;
    if (!file || !WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
      return make_error("cannot keep it: " + last_error());
    }
    return id;
  }

  std::vector<std::string> waiting_setups() override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = waiting_folder_ + L"\\corvanel-setup-*.exe";
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      names.push_back(system::to_utf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  // The folder goes with its last file, so that the profile is as it was
  // before the update came.
  void remove_waiting_setup(const std::string& name) override {
    DeleteFileW((waiting_folder_ + L"\\" + system::to_wide(name)).c_str());
    RemoveDirectoryW(waiting_folder_.c_str());
  }

  Result<void> start_waiting_setup(const std::string& name, const system::Sha256Digest& digest) override {
    auto file = system::HeldFile::open(waiting_folder_ + L"\\" + system::to_wide(name));
    if (!file) return std::move(file).error();
    auto found = held_file_digest(file->handle());
    if (!found) return std::move(found).error();
    if (*found != digest) return make_error("it has changed since it was checked");
    auto ours = running_program_publisher();
    if (!ours) return std::move(ours).error();
    // Its revocation was asked about when it was downloaded, in this run.
    if (auto publisher = check_setup_publisher(file->handle(), file->path(), *ours, WTD_REVOKE_NONE); !publisher) {
      return std::move(publisher).error();
    }
    const auto folder = system::executable_folder();
    if (!folder) return make_error("the program's folder is not known");
    return launch_setup_after_exit(file->path(), system::to_wide(system::simplify_verbatim_path(*folder)));
  }

 private:
  static std::optional<InstallationId> read_installation_id_file(const std::wstring& path) {
    const system::Handle file = system::file_handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    char text[64] = {};
    DWORD read = 0;
    if (!ReadFile(file.get(), text, sizeof(text), &read, nullptr)) return std::nullopt;
    return read_installation_id(std::string_view(text, read));
  }

  const UpdateSettings& settings_;
  const std::wstring waiting_folder_;
};

}  // namespace

std::unique_ptr<UpdateSystem> make_update_system(const UpdateSettings& settings, const std::string& profile_folder) {
  auto folder = system::long_path(system::to_wide(profile_folder));
  if (!folder) return nullptr;
  return std::make_unique<WindowsUpdateSystem>(settings, *folder + L"\\Updates");
}

}  // namespace corvanel::update
