#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "system/local_app_data.h"
#include "system/wide_text.h"

namespace corvanel::system {

// The known folder, not %LOCALAPPDATA%: the variable is only a copy of it
// that anyone can change.
std::optional<std::string> local_app_data_folder(const Environment&) {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  std::optional<std::string> path;
  if (SUCCEEDED(result) && folder != nullptr) path = to_utf8(folder);
  CoTaskMemFree(folder);
  return path;
}

}  // namespace corvanel::system
