// Stands in for Microsoft's runtime installer in the setup's tests: when it
// runs, it writes down its command line beside itself and registers a runtime
// for the user, as the real one's per-user install does.
#include <windows.h>

#include <fstream>
#include <string>

int wmain() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring record(path, length);
  record += L".ran";
  std::wofstream(record.c_str()) << GetCommandLineW() << L"\n";

  const wchar_t key[] = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  const wchar_t version[] = L"130.0.2849.80";
  const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, key, L"pv", REG_SZ, version, sizeof(version));
  return status == ERROR_SUCCESS ? 0 : 1;
}
