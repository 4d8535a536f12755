#include "bootstrapper.h"

#include <windows.h>

#include "microsoft_signature.h"
#include "runtime_installer_identity.h"
#include "system/error_text.h"
#include "system/handle_win.h"
#include "system/startable_path_win.h"

namespace corvanel::installer {
namespace {

Result<DWORD> run_and_wait(const std::wstring& path, bool silent) {
  const std::wstring program = system::startable_path(path);
  std::wstring command = L"\"" + program + L"\"";
  if (silent) command += L" /silent /install";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return make_error("it could not be started: " + system::os_error_text(static_cast<std::uint32_t>(GetLastError())));
  }
  const system::Handle process_handle(process.hProcess);
  const system::Handle thread_handle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return status;
}

}  // namespace

Result<void, InstallerFailure> run_verified_installer(const system::HeldFile& file, bool shipped_with_setup,
                                                      bool silent) {
  auto signature = verify_microsoft_signature(
      file.handle(), file.path(),
      shipped_with_setup ? RevocationCheck::where_reachable : RevocationCheck::required);
  if (!signature) return InstallerFailure{true, std::move(signature).error().message};
  auto identity = check_runtime_installer_identity(file.handle());
  if (!identity) return InstallerFailure{true, std::move(identity).error().message};
  auto status = run_and_wait(file.path(), silent);
  if (!status) return InstallerFailure{false, std::move(status).error().message};
  if (*status != 0) return InstallerFailure{false, "it ended with status " + std::to_string(*status)};
  return {};
}

}  // namespace corvanel::installer
