#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "system/error_text.h"
#include "system/full_path.h"
#include "system/known_folders.h"
#include "system/wide_text.h"

namespace corvanel::system {
namespace {

// The shell's known folders, never the environment's copies of them
// (%APPDATA% and friends), which anyone can change.
std::optional<std::wstring> shell_folder(REFKNOWNFOLDERID id) {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder);
  std::optional<std::wstring> path;
  if (SUCCEEDED(result) && folder != nullptr) path = std::wstring(folder);
  // The shell's contract asks for this call whether or not the lookup succeeded, and a null
  // pointer is accepted; path already holds its own copy.
  CoTaskMemFree(folder);
  return path;
}

// The system answers some folders with a separator at the end; the path
// commands join their parts themselves.
std::wstring without_trailing_separator(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  // The length limit spares "C:\", whose separator belongs to the root, while "C:\Temp\" becomes
  // "C:\Temp".
  return path;
}

// Where GetTempPath looks, in its order: TMP, TEMP, the user's profile
// folder, the Windows folder. Read here rather than by it, as it gives up on
// a folder deeper than MAX_PATH, which is still the user's temporary folder.
std::optional<std::wstring> temp_folder(const Environment& environment) {
  for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) {
    const auto value = environment(name);
    if (!value) continue;
    auto full = full_path(to_wide(*value));
    return full ? std::optional<std::wstring>(std::move(*full)) : std::nullopt;
  }
  std::wstring windows(GetWindowsDirectoryW(nullptr, 0), L'\0');
  const UINT length = GetWindowsDirectoryW(windows.data(), static_cast<UINT>(windows.size()));
  if (length == 0 || length >= windows.size()) return std::nullopt;
  windows.resize(length);
  return windows;
}

std::optional<std::wstring> executable_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    // Only a length below the buffer size proves that the whole path fitted.
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      const auto slash = path.find_last_of(L"\\/");
      if (slash == std::wstring::npos) return std::nullopt;
      // In "C:\app.exe" the last separator is at index 2, so three characters are kept; in
      // "C:\bin\app.exe" it is at 6 and the result is "C:\bin".
      return path.substr(0, slash == 2 ? 3 : slash);  // "C:\" keeps its separator
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::wstring> find(KnownFolder folder, const Environment& environment) {
  switch (folder) {
    case KnownFolder::home: return shell_folder(FOLDERID_Profile);
    case KnownFolder::desktop: return shell_folder(FOLDERID_Desktop);
    case KnownFolder::document: return shell_folder(FOLDERID_Documents);
    case KnownFolder::download: return shell_folder(FOLDERID_Downloads);
    case KnownFolder::picture: return shell_folder(FOLDERID_Pictures);
    case KnownFolder::audio: return shell_folder(FOLDERID_Music);
    case KnownFolder::video: return shell_folder(FOLDERID_Videos);
    case KnownFolder::public_share: return shell_folder(FOLDERID_Public);
    case KnownFolder::templates: return shell_folder(FOLDERID_Templates);
    // The system's font folder is not the user's, and Windows names no
    // folder for a user's own fonts.
    case KnownFolder::font: return std::nullopt;
    case KnownFolder::config:
    case KnownFolder::data: return shell_folder(FOLDERID_RoamingAppData);
    case KnownFolder::local_data:
    case KnownFolder::cache: return shell_folder(FOLDERID_LocalAppData);
    case KnownFolder::runtime: return std::nullopt;  // Windows has no such folder
    case KnownFolder::temp: return temp_folder(environment);
    case KnownFolder::executable: return executable_folder();
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> known_folder(KnownFolder folder, const Environment& environment) {
  auto found = find(folder, environment);
  if (!found || found->empty()) return make_error("the folder is not available on this system");
  return to_utf8(without_trailing_separator(std::move(*found)));
}

Result<std::string> current_directory() {
  const std::string failure = "the current directory is not available: ";
  // Without a buffer the call returns the size including the terminating null; the second call
  // returns the length without it. For "C:\a" that is 5, then 4.
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return make_error(failure + os_error_text(GetLastError()));
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
  if (length == 0) return make_error(failure + os_error_text(GetLastError()));
  // Another thread may change the directory between the calls. A longer path makes length reach
  // needed or more and leaves no usable text; a shorter one is handled by the resize below.
  if (length >= needed) return make_error(failure + "it changed while it was read");
  buffer.resize(length);
  return to_utf8(buffer);
}

}  // namespace corvanel::system
