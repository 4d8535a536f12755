#include "update/setup_launch_win.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "system/error_text.h"
#include "system/handle_win.h"
#include "system/program_start_win.h"

namespace corvanel::update {
namespace {

Error failure(const std::string& step) {
  return make_error(step + ": " + system::os_error_text(static_cast<std::uint32_t>(GetLastError())));
}

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const { DeleteProcThreadAttributeList(list); }
};

}  // namespace

Result<void> launch_setup_after_exit(const std::wstring& setup_path, const std::wstring& install_folder) {
  HANDLE own = nullptr;
  // Waiting is all the setup may do with it.
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &own, SYNCHRONIZE, TRUE, 0)) {
    return failure("cannot hand the setup program a handle");
  }
  const system::Handle inherited(own);

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::uint8_t> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return failure("cannot start the setup program");
  const std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter> owned_list(list);
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &own, sizeof(own), nullptr, nullptr)) {
    return failure("cannot start the setup program");
  }

  // /D= comes last and unquoted, as the setup program reads it.
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.lpAttributeList = list;
  system::ProgramStart start;
  start.arguments = L"/S /WAITFOR=" + std::to_wstring(reinterpret_cast<std::uintptr_t>(own)) + L" /D=" + install_folder;
  start.inherit_handles = true;
  start.flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW;
  start.startup = &startup.StartupInfo;
  auto started = system::start_program(setup_path, start);
  if (!started) return make_error("cannot start the setup program: " + started.error().message);
  return {};
}

}  // namespace corvanel::update
