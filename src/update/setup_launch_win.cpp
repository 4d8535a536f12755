#include "update/setup_launch_win.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "system/error_text.h"
#include "system/handle_win.h"
#include "system/startable_path_win.h"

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

  const std::wstring program = system::startable_path(setup_path);
  // /D= comes last and unquoted, as the setup program reads it.
  std::wstring command = L"\"" + program + L"\" /S /WAITFOR=" +
                         std::to_wstring(reinterpret_cast<std::uintptr_t>(own)) + L" /D=" + install_folder;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.lpAttributeList = list;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                      EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr, &startup.StartupInfo,
                      &process)) {
    return failure("cannot start the setup program");
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace corvanel::update
