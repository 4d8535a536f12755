// EngineLink::open: one engine per user-data folder in the process, as the
// real runtime shares one browser process among the environments of a
// folder; the launch request the relay starts it from.
#include <windows.h>

#include <map>
#include <string>

#include "common/json_writer.h"
#include "common/mutex.h"
#include "engine_link.h"
#include "engine_link_impl.h"
#include "relay/relay_protocol.h"
#include "system/environment.h"
#include "system/files.h"
#include "system/ui_language.h"
#include "system/wide_text.h"

namespace corvanel::engine_runtime {
namespace {

// Open links by folder. A link that has ended, or that nobody holds any
// more, is replaced by the next open of its folder.
class LinkRegistry {
 public:
  static LinkRegistry& instance() {
    static LinkRegistry registry;
    return registry;
  }
  std::shared_ptr<RelayEngineLink> find(const std::wstring& folder) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    auto found = links_.find(folder);
    return found == links_.end() ? nullptr : found->second.lock();
  }
  void put(const std::wstring& folder, const std::shared_ptr<RelayEngineLink>& link) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    std::erase_if(links_, [](const auto& entry) { return entry.second.expired(); });
    links_[folder] = link;
  }

 private:
  Mutex mutex_;
  std::map<std::wstring, std::weak_ptr<RelayEngineLink>> links_ GUARDED_BY(mutex_);
};

struct Folder {
  std::wstring path;  // full, without a trailing separator
  // The same in one case, as Windows compares names: two spellings of one
  // folder share one engine.
  std::wstring key;
};

Result<Folder> full_folder(const std::wstring& folder) {
  const DWORD size = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
  if (folder.empty() || size == 0) {
    return make_error("the user-data folder is not a valid path: " + system::to_utf8(folder));
  }
  Folder full{std::wstring(size, L'\0'), {}};
  full.path.resize(GetFullPathNameW(folder.c_str(), size, full.path.data(), nullptr));
  while (full.path.size() > 3 && (full.path.back() == L'\\' || full.path.back() == L'/')) full.path.pop_back();
  full.key = full.path;
  CharLowerBuffW(full.key.data(), static_cast<DWORD>(full.key.size()));
  return full;
}

// The folder's name on the Linux side, where the engine runs: Wine's own
// mapping of Windows paths to Unix ones. Not under Wine, there is no relay
// to reach either.
Result<std::string> unix_name(const std::wstring& folder) {
  using UnixFileName = char* (*)(LPCWSTR);
  const auto convert = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return make_error("the engine runtime runs only under Wine");
  char* name = convert(folder.c_str());
  if (name == nullptr) return make_error("the user-data folder has no Unix name: " + system::to_utf8(folder));
  std::string text(name);
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}

Result<std::string> launch_request(const EngineLaunch& launch, const std::wstring& folder) {
  // The real runtime makes the folder when it is missing; Wine names only
  // folders whose parents exist.
  if (auto made = system::make_folders(system::to_utf8(folder)); !made) {
    return make_error("cannot make the user-data folder: " + made.error().message);
  }
  auto unix_folder = unix_name(folder);
  if (!unix_folder) return unix_folder.error();
  const std::string language =
      launch.language.empty() ? system::ui_language(system::process_environment()) : system::to_utf8(launch.language);
  json::Writer request;
  request.begin_object()
      .key("userDataFolder")
      .value(*unix_folder)
      .key("arguments")
      .value(system::to_utf8(launch.additional_arguments))
      .key("language")
      .value(language)
      .end_object();
  return std::move(request).take();
}

Result<std::shared_ptr<RelayEngineLink>> start_link(const EngineLaunch& launch, const std::wstring& folder) {
  const auto address_text = system::process_environment()(engine_relay::address_variable);
  if (!address_text) {
    return make_error("no engine relay: run the program as corvanel_engine_relay -- PROGRAM (" +
                      std::string(engine_relay::address_variable) + " is not set)");
  }
  const auto address = engine_relay::parse_address(*address_text);
  if (!address) return make_error(std::string(engine_relay::address_variable) + " is not host:port:secret");
  auto request = launch_request(launch, folder);
  if (!request) return request.error();
  return RelayEngineLink::start(*address, *request);
}

// A link that could not be made is told later all the same, through a
// window of its own, as the caller expects; only without any window at all
// is it told at once.
void fail_later(OpenDone done, Error error) {
  auto inbox = EngineLinkInbox::make();
  if (!inbox) {
    done(std::move(error));
    return;
  }
  (*inbox)->post(
      [inbox = *inbox, done = std::move(done), error = std::move(error)]() mutable { done(std::move(error)); });
}

}  // namespace

void EngineLink::open(EngineLaunch launch, std::function<void(Result<std::shared_ptr<EngineLink>>)> done) {
  const auto folder = full_folder(launch.user_data_folder);
  if (!folder) return fail_later(std::move(done), folder.error());
  auto& registry = LinkRegistry::instance();
  if (auto open = registry.find(folder->key); open && !open->ended()) {
    if (!open->opened_on_this_thread()) {
      return fail_later(std::move(done), make_error("the user-data folder's engine belongs to another thread"));
    }
    open->join(std::move(done));
    return;
  }
  auto link = start_link(launch, folder->path);
  if (!link) return fail_later(std::move(done), link.error());
  registry.put(folder->key, *link);
  (*link)->join(std::move(done));
}

}  // namespace corvanel::engine_runtime
