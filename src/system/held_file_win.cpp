#include "system/held_file_win.h"

#include <cstdint>

#include "system/error_text.h"
#include "system/long_path_win.h"

namespace corvanel::system {
namespace {

// Execute as well as read: the version record is read from the file mapped
// as the program it is.
constexpr DWORD reading = GENERIC_READ | GENERIC_EXECUTE;

std::string last_error() { return os_error_text(static_cast<std::uint32_t>(GetLastError())); }

}  // namespace

Result<HeldFile> HeldFile::create(const std::wstring& path) {
  // Shared for reading only: no one else may write, rename or delete it.
  // CREATE_NEW: the folder is new, so a file already there is not ours.
  Handle file = file_handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return make_error("cannot write it: " + last_error());
  return HeldFile(std::move(file), path);
}

Result<HeldFile> HeldFile::open(const std::wstring& path) {
  auto full = long_path(path);
  if (!full) return std::move(full).error();
  Handle file = file_handle(
      CreateFileW(full->c_str(), reading, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return make_error("it cannot be opened: " + last_error());
  return HeldFile(std::move(file), std::move(*full));
}

Result<void> HeldFile::finish_writing() {
  // A reader that keeps writers out cannot be opened while our writer is
  // open, and a writer's sharing cannot be narrowed. So a go-between, opened
  // from our handle (never by the path), lets the writer go: it admits
  // writers for that moment but, like every handle here, no renaming or
  // deleting, so the file stays this file. The reader that follows opens
  // only when no one else has it open for writing. The folder lets no one
  // but the current user in at all; a program of that user could still slip
  // a writable mapping in and out of that moment, but such a program could
  // as well change this process itself.
  Handle between = file_handle(ReOpenFile(handle_.get(), reading, FILE_SHARE_READ | FILE_SHARE_WRITE, 0));
  if (!between) return make_error("cannot read it back: " + last_error());
  handle_ = std::move(between);
  Handle reader = file_handle(ReOpenFile(handle_.get(), reading, FILE_SHARE_READ, 0));
  if (!reader) return make_error("another program opened it while it was written: " + last_error());
  handle_ = std::move(reader);
  return {};
}

}  // namespace corvanel::system
