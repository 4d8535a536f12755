/*
 * Starts an installer program and waits for it to end, but only once its signature has passed. The
 * order is open, check, run: the check gets the open handle, which stays open until the process
 * has ended. Failures up to and including the check are marked as rejected, later ones are not.
 */
#include "bootstrapper.h"

#include <windows.h>

#include <memory>

#include "microsoft_signature.h"
#include "system/error_text.h"

namespace corvanel::installer {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Result<DWORD> run_and_wait(const std::wstring& path, bool silent) {
  // The quotes keep a path with spaces in one piece. CreateProcessW may write to the command line,
  // so it gets a local string's own buffer.
  std::wstring command = L"\"" + path + L"\"";
  if (silent) command += L" /silent /install";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return make_error("it could not be started: " + system::os_error_text(static_cast<std::uint32_t>(GetLastError())));
  }
  const Handle process_handle(process.hProcess);
  const Handle thread_handle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return status;
}

}  // namespace

Result<void, InstallerFailure> run_verified_installer(const std::wstring& path, bool silent) {
  // Shared for reading only: nobody may change or replace the file between
  // the check and the start.
  HANDLE opened =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Failure is INVALID_HANDLE_VALUE, not null, so it must be caught before Handle takes ownership
  // and tries to close it.
  if (opened == INVALID_HANDLE_VALUE) {
    return InstallerFailure{
        true, "it cannot be opened: " + system::os_error_text(static_cast<std::uint32_t>(GetLastError()))};
  }
  const Handle file(opened);
  auto signature = verify_microsoft_signature(file.get(), path);
  if (!signature) return InstallerFailure{true, std::move(signature).error().message};
  auto status = run_and_wait(path, silent);
  // Not rejected, although nothing ran: the signature had already passed.
  if (!status) return InstallerFailure{false, std::move(status).error().message};
  if (*status != 0) return InstallerFailure{false, "it ended with status " + std::to_string(*status)};
  return {};
}

}  // namespace corvanel::installer
