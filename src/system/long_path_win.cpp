#include "system/long_path_win.h"

#include "system/full_path.h"
#include "system/verbatim_path.h"
#include "system/wide_text.h"

namespace corvanel::system {

Result<std::wstring> long_path(const std::wstring& path) {
  auto full = full_path(path);
  if (!full) return std::move(full).error();
  return to_wide(verbatim_form(to_utf8(*full)));
}

}  // namespace corvanel::system
