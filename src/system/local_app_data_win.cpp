#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "system/local_app_data.h"

namespace corvanel::system {

// The known folder, not %LOCALAPPDATA%: the variable is only a copy of it
// that anyone can change.
std::optional<std::filesystem::path> local_app_data_folder(const Environment&) {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  std::optional<std::filesystem::path> path;
  if (SUCCEEDED(result) && folder != nullptr) path = std::filesystem::path(folder);
  CoTaskMemFree(folder);
  return path;
}

}  // namespace corvanel::system
