#include "bootstrapper.h"

#include <windows.h>

#include "handle.h"
#include "microsoft_signature.h"
#include "runtime_installer_identity.h"
#include "system/error_text.h"
#include "system/verbatim_path.h"
#include "system/wide_text.h"

namespace corvanel::installer {
namespace {

// The path to start the installer by. The system starts no program by a
// path longer than MAX_PATH (Wine's not even verbatim), so a deeper one goes
// by its short names where the volume keeps them; the path still names the
// held file. Otherwise the plain form where it fits, for the installer's own
// reading of its command line, or the verbatim one.
std::wstring program_path(const std::wstring& path) {
  std::wstring program = system::to_wide(system::simplify_verbatim_path(system::to_utf8(path)));
  if (program.size() < MAX_PATH) return program;
  std::wstring short_form(path.size() + 1, L'\0');
  const DWORD length = GetShortPathNameW(path.c_str(), short_form.data(), static_cast<DWORD>(short_form.size()));
  if (length == 0 || length >= short_form.size()) return program;
  short_form.resize(length);
  std::wstring plain = system::to_wide(system::simplify_verbatim_path(system::to_utf8(short_form)));
  return plain.size() < MAX_PATH ? plain : program;
}

Result<DWORD> run_and_wait(const std::wstring& path, bool silent) {
  const std::wstring program = program_path(path);
  std::wstring command = L"\"" + program + L"\"";
  if (silent) command += L" /silent /install";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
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

Result<void, InstallerFailure> run_verified_installer(const InstallerFile& file, bool silent) {
  auto signature = verify_microsoft_signature(
      file.handle(), file.path(),
      file.shipped_with_setup() ? RevocationCheck::where_reachable : RevocationCheck::required);
  if (!signature) return InstallerFailure{true, std::move(signature).error().message};
  auto identity = check_runtime_installer_identity(file.handle());
  if (!identity) return InstallerFailure{true, std::move(identity).error().message};
  auto status = run_and_wait(file.path(), silent);
  if (!status) return InstallerFailure{false, std::move(status).error().message};
  if (*status != 0) return InstallerFailure{false, "it ended with status " + std::to_string(*status)};
  return {};
}

}  // namespace corvanel::installer
