#include "update/held_setup_win.h"

#include <softpub.h>
#include <wintrust.h>

#include <cstdint>
#include <vector>

#include "system/error_text.h"
#include "system/files.h"
#include "system/wide_text.h"
#include "update/setup_publisher_win.h"

namespace corvanel::update {
namespace {

std::string last_error() { return system::os_error_text(static_cast<std::uint32_t>(GetLastError())); }

}  // namespace

HeldSetup::HeldSetup(system::PrivateFolder folder, system::HeldFile file, std::uint64_t size,
                     system::Sha256Digest digest, std::wstring waiting_folder)
    : folder_(std::move(folder)),
      file_(std::move(file)),
      size_(size),
      digest_(digest),
      waiting_folder_(std::move(waiting_folder)) {}

Result<void> HeldSetup::check_publisher() {
  auto ours = running_program_publisher();
  if (!ours) return std::move(ours).error();
  return check_setup_publisher(file_.handle(), file_.path(), *ours, WTD_REVOKE_WHOLECHAIN);
}

// A copy, made while the download is still held: the copy is checked once
// more before it runs (UpdateSystem::start_waiting_setup). The folder is
// made here, once the setup has passed, so that a refused update leaves the
// profile as it was.
Result<void> HeldSetup::keep_waiting(const std::string& name) {
  if (auto made = system::make_folders(system::to_utf8(waiting_folder_)); !made) {
    return make_error("cannot make its folder: " + made.error().message);
  }
  const std::wstring target = waiting_folder_ + L"\\" + system::to_wide(name);
  if (!CopyFileW(file_.path().c_str(), target.c_str(), FALSE)) return make_error(last_error());
  return {};
}

Result<system::Sha256Digest> held_file_digest(HANDLE file) {
  auto hasher = system::Sha256::start();
  if (!hasher) return std::move(hasher).error();
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return make_error("cannot read it: " + last_error());
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      return make_error("cannot read it: " + last_error());
    }
    if (read == 0) return hasher->finish();
    hasher->add({buffer.data(), read});
  }
}

}  // namespace corvanel::update
