#include "system/full_path.h"

#include <windows.h>

#include "system/error_text.h"
#include "system/wide_text.h"

namespace corvanel::system {

Result<std::wstring> full_path(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0)
      return make_error("the path " + to_utf8(path) + " is not usable: " + os_error_text(GetLastError()));
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    // Too small: length is the size needed, its terminating zero included.
    full.resize(length);
  }
}

}  // namespace corvanel::system
