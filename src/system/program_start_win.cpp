#include "system/program_start_win.h"

#include <cstdint>

#include "system/error_text.h"
#include "system/startable_path_win.h"
#include "system/verbatim_path.h"
#include "system/wide_text.h"

namespace corvanel::system {
namespace {

// The process's current folder for a scope, as it was afterwards.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::wstring& folder) {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    earlier_.resize(size);
    earlier_.resize(GetCurrentDirectoryW(size, earlier_.data()));
    changed_ = SetCurrentDirectoryW(folder.c_str()) != FALSE;
  }
  ~CurrentFolder() {
    if (changed_) SetCurrentDirectoryW(earlier_.c_str());
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;
  bool changed() const { return changed_; }

 private:
  std::wstring earlier_;
  bool changed_ = false;
};

Result<Handle> create_process(const std::wstring& program, const std::wstring& named_as, const ProgramStart& start) {
  std::wstring command = L"\"" + named_as + L"\"";
  if (!start.arguments.empty()) command += L" " + start.arguments;
  STARTUPINFOW plain{};
  plain.cb = sizeof(plain);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, start.inherit_handles, start.flags, nullptr,
                      nullptr, start.startup ? start.startup : &plain, &process)) {
    return make_error(os_error_text(static_cast<std::uint32_t>(GetLastError())));
  }
  CloseHandle(process.hThread);
  return Handle(process.hProcess);
}

}  // namespace

Result<Handle> start_program(const std::wstring& verbatim_path, const ProgramStart& start) {
  const std::wstring program = startable_path(verbatim_path);
  const std::wstring long_form = to_wide(simplify_verbatim_path(to_utf8(verbatim_path)));
  const auto separator = program.find_last_of(L'\\');
  if (program == long_form || separator == std::wstring::npos) return create_process(program, program, start);
  const CurrentFolder folder(program.substr(0, separator));
  if (!folder.changed()) return make_error(os_error_text(static_cast<std::uint32_t>(GetLastError())));
  return create_process(program.substr(separator + 1), program, start);
}

}  // namespace corvanel::system
