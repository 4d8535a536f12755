/*
 * Runs a runtime installer only after its Microsoft signature and then its identity have been
 * accepted, waits for it to end, and turns a refusal, failed start or nonzero exit status into an
 * InstallerFailure.
 */
#include "bootstrapper.h"

#include <windows.h>

#include "microsoft_signature.h"
#include "runtime_installer_identity.h"
#include "system/program_start_win.h"

namespace corvanel::installer {
namespace {

Result<DWORD> run_and_wait(const std::wstring& path, bool silent) {
  system::ProgramStart start;
  if (silent) start.arguments = L"/silent /install";
  auto process = system::start_program(path, start);
  if (!process) return make_error("it could not be started: " + process.error().message);
  // Waits without a timeout, blocking the calling thread; asked earlier, GetExitCodeProcess would
  // give STILL_ACTIVE (259) instead of the final status.
  WaitForSingleObject(process->get(), INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process->get(), &status);
  return status;
}

}  // namespace

Result<void, InstallerFailure> run_verified_installer(const system::HeldFile& file, bool shipped_with_setup,
                                                      bool silent) {
  auto signature = verify_microsoft_signature(
      file.handle(), file.path(), shipped_with_setup ? RevocationCheck::where_reachable : RevocationCheck::required);
  // The flag is true when a check refused the file, so nothing ran, and false once starting it was
  // attempted.
  if (!signature) return InstallerFailure{true, std::move(signature).error().message};
  auto identity = check_runtime_installer_identity(file.handle());
  if (!identity) return InstallerFailure{true, std::move(identity).error().message};
  auto status = run_and_wait(file.path(), silent);
  if (!status) return InstallerFailure{false, std::move(status).error().message};
  if (*status != 0) return InstallerFailure{false, "it ended with status " + std::to_string(*status)};
  return {};
}

}  // namespace corvanel::installer
