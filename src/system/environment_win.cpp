/*
 * Reads and sets environment variables and finds the executable's folder through Win32
 * wide-character calls, with UTF-8 at the interface and UTF-16 inside.
 */
#include <windows.h>

#include "system/environment.h"
#include "system/wide_text.h"

namespace corvanel::system {

Environment process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const std::wstring wide_name = to_wide(name);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (length <= 1) return std::nullopt;  // unset, or set to nothing
    // The size query counts the terminating null and the second call does not: for "abc" length is
    // 4 and written is 3. If the value grew between the calls, written is at least length and the
    // variable is reported as unset.
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(wide_name.c_str(), value.data(), length);
    if (written == 0 || written >= length) return std::nullopt;
    value.resize(written);
    return to_utf8(value);
  };
}

bool set_environment_variable(std::string_view name, std::string_view value) {
  return SetEnvironmentVariableW(to_wide(name).c_str(), to_wide(value).c_str()) != FALSE;
}

std::optional<std::string> executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    // A length equal to the buffer size means the path was cut off, so the buffer doubles and the
    // call runs again.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return std::nullopt;
  return to_utf8(path.substr(0, separator));
}

}  // namespace corvanel::system
