// Stands in for Microsoft's runtime installer in the setup's tests: when it
// runs, it registers a runtime for the user, as the real one's per-user
// install does, and writes down what it found into the file that
// CORVANEL_FAKE_INSTALLER_RECORD names, one "name=value" a line:
//   command   its command line
//   path      its own path, in long names (started by its short names, it
//             would say those)
//   folder    the access list of its folder (SDDL), and user its user's SID
//   write     the error of opening its own file for writing (0: it opened)
//   rename    the error of renaming its own file (0: it was renamed, and back)
// Its version record (fake_runtime_installer.rc) is the runtime installer's,
// or with OTHER_PROGRAM another of Microsoft's programs'.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::wstring own_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring in_long_names(const std::wstring& path) {
  const DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (needed == 0) return path;
  std::wstring long_form(needed, L'\0');
  const DWORD length = GetLongPathNameW(path.c_str(), long_form.data(), needed);
  if (length == 0 || length >= needed) return path;
  long_form.resize(length);
  return long_form;
}

std::wstring folder_access_list(const std::wstring& folder) {
  HANDLE opened = CreateFileW(folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return L"(cannot open: " + std::to_wstring(GetLastError()) + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = GetSecurityInfo(opened, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                       nullptr, &descriptor);
  CloseHandle(opened);
  if (status != ERROR_SUCCESS) return L"(cannot read: " + std::to_wstring(status) + L")";
  wchar_t* text = nullptr;
  ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                       nullptr);
  std::wstring list = text ? text : L"";
  LocalFree(text);
  LocalFree(descriptor);
  return list;
}

std::wstring user_sid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  std::vector<std::uint64_t> buffer(128);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(buffer[0])), &size);
  CloseHandle(token);
  wchar_t* text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
  std::wstring sid = text ? text : L"";
  LocalFree(text);
  return sid;
}

DWORD open_for_writing(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(file);
  return 0;
}

DWORD rename_and_back(const std::wstring& path) {
  const std::wstring moved = path + L".moved";
  if (!MoveFileExW(path.c_str(), moved.c_str(), 0)) return GetLastError();
  MoveFileExW(moved.c_str(), path.c_str(), 0);
  return 0;
}

void write_record(const std::wstring& text) {
  wchar_t target[32768] = {};
  if (GetEnvironmentVariableW(L"CORVANEL_FAKE_INSTALLER_RECORD", target, 32768) == 0) return;
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  HANDLE file = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int wmain() {
  const std::wstring path = own_path();
  const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
  write_record(L"command=" + std::wstring(GetCommandLineW()) + L"\npath=" + in_long_names(path) + L"\nfolder=" +
               folder_access_list(folder) + L"\nuser=" + user_sid() + L"\nwrite=" +
               std::to_wstring(open_for_writing(path)) + L"\nrename=" + std::to_wstring(rename_and_back(path)) + L"\n");

  const wchar_t key[] = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  const wchar_t version[] = L"130.0.2849.80";
  const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, key, L"pv", REG_SZ, version, sizeof(version));
  return status == ERROR_SUCCESS ? 0 : 1;
}
