#include <windows.h>

#include "system/environment.h"
#include "system/wide_text.h"

namespace corvanel::system {

Environment process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const std::wstring wide_name = to_wide(name);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (length <= 1) return std::nullopt;  // unset, or set to nothing
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(wide_name.c_str(), value.data(), length);
    if (written == 0 || written >= length) return std::nullopt;
    value.resize(written);
    return to_utf8(value);
  };
}

}  // namespace corvanel::system
