/*
 * Makes the path full before giving it the verbatim form, because Windows does not resolve a
 * verbatim path against the current folder.
 */
#include "long_path.h"

#include "system/full_path.h"
#include "system/verbatim_path.h"
#include "system/wide_text.h"

namespace corvanel::installer {

Result<std::wstring> long_path(const std::wstring& path) {
  auto full = system::full_path(path);
  if (!full) return std::move(full).error();
  return system::to_wide(system::verbatim_form(system::to_utf8(*full)));
}

}  // namespace corvanel::installer
