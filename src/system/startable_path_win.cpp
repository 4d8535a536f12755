/*
 * Simplifies the path first and asks the volume for short names only when the result is still too
 * long, falling back to that first result.
 */
#include "system/startable_path_win.h"

#include <windows.h>

#include "system/verbatim_path.h"
#include "system/wide_text.h"

namespace corvanel::system {

std::wstring startable_path(const std::wstring& verbatim_path) {
  std::wstring program = to_wide(simplify_verbatim_path(to_utf8(verbatim_path)));
  // MAX_PATH (260) counts the terminating null, so 259 characters still fit.
  if (program.size() < MAX_PATH) return program;
  std::wstring short_form(verbatim_path.size() + 1, L'\0');
  const DWORD length =
      GetShortPathNameW(verbatim_path.c_str(), short_form.data(), static_cast<DWORD>(short_form.size()));
  // Zero is a failure, such as a missing file; a length not below the buffer's size means nothing
  // usable was written.
  if (length == 0 || length >= short_form.size()) return program;
  short_form.resize(length);
  std::wstring plain = to_wide(simplify_verbatim_path(to_utf8(short_form)));
  return plain.size() < MAX_PATH ? plain : program;
}

}  // namespace corvanel::system
