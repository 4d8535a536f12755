// The Windows build's shell: ShellExecuteExW for opening, the shell's item
// lists and SHOpenFolderAndSelectItems for showing an item in its folder,
// CreateFileW and GetFinalPathNameByHandleW for canonical paths. Runs on the
// task pool's threads, each of which joins COM on first use.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "system/error_text.h"
#include "system/shell.h"
#include "system/verbatim_path.h"
#include "system/wide_text.h"

namespace corvanel::system {
namespace {

ShellError io_error(DWORD code) { return {ShellError::Kind::io, system_message(code), static_cast<long long>(code)}; }

// Item lists are freed on every way out.
struct ItemList {
  PIDLIST_ABSOLUTE items = nullptr;
  explicit ItemList(const std::wstring& path) : items(ILCreateFromPathW(path.c_str())) {}
  ~ItemList() { ILFree(items); }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
};

bool is_directory(const std::wstring& path) {
  // GetFileAttributesW follows links, as the question asks.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The structure as the shell takes it (112 bytes on x64), with no mask
// flags, no window and no directory; the caller fills the rest.
SHELLEXECUTEINFOW execute_info() {
  static_assert(sizeof(SHELLEXECUTEINFOW) == 112);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.nShow = SW_SHOWNORMAL;
  return info;
}

class WindowsShell final : public Shell {
 public:
  ShellResult<void> open(const std::string& target) override {
    const std::wstring wide = to_wide(target);
    const bool directory = is_directory(wide);
    if (directory) {
      // A folder opens in the file manager, as a folder selected in itself.
      const std::wstring plain = to_wide(simplify_verbatim_path(target));
      CoInitialize(nullptr);
      ItemList folder(plain);
      if (folder.items != nullptr) {
        PCUITEMID_CHILD selection = folder.items;
        if (SUCCEEDED(SHOpenFolderAndSelectItems(folder.items, 1, &selection, 0))) return {};
      }
    }
    SHELLEXECUTEINFOW info = execute_info();
    if (directory) {
      info.lpVerb = L"explore";
      info.lpClass = L"folder";
    }
    info.lpFile = wide.c_str();
    if (!ShellExecuteExW(&info)) return io_error(GetLastError());
    return {};
  }

  ShellResult<void> open_with(const std::string& target, const std::string& program) override {
    const std::wstring wide_program = to_wide(program);
    const std::wstring parameters = to_wide(target);
    SHELLEXECUTEINFOW info = execute_info();
    info.lpFile = wide_program.c_str();
    info.lpParameters = parameters.c_str();
    if (!ShellExecuteExW(&info)) return io_error(GetLastError());
    return {};
  }

  ShellResult<std::string> canonicalize(const std::string& path) override {
    // Backup semantics open folders too; no access is asked for, so an item
    // that may not be read can still be named.
    HANDLE item = CreateFileW(to_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (item == INVALID_HANDLE_VALUE) return io_error(GetLastError());
    std::wstring final_path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(item, final_path.data(), static_cast<DWORD>(final_path.size()), 0);
    if (length >= final_path.size()) {
      final_path.resize(length);
      length = GetFinalPathNameByHandleW(item, final_path.data(), static_cast<DWORD>(final_path.size()), 0);
    }
    const DWORD error = GetLastError();
    CloseHandle(item);
    if (length == 0 || length >= final_path.size()) return io_error(error);
    final_path.resize(length);
    return to_utf8(final_path);
  }

  ShellResult<void> show_in_folder(const std::string& folder, const std::string& item) override {
    CoInitialize(nullptr);
    const std::wstring wide_folder = to_wide(folder);
    const std::wstring wide_item = to_wide(item);
    ItemList folder_items(wide_folder);
    ItemList item_items(wide_item);
    HRESULT shown = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (folder_items.items != nullptr && item_items.items != nullptr) {
      PCUITEMID_CHILD selection = item_items.items;
      shown = SHOpenFolderAndSelectItems(folder_items.items, 1, &selection, 0);
    }
    // Only a folder the shell cannot find is opened another way; any other
    // failure of the selection leaves the folder as the shell left it.
    if (shown != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return {};
    SHELLEXECUTEINFOW info = execute_info();
    if (is_directory(wide_item)) {
      info.lpVerb = L"explore";
      info.lpClass = L"folder";
    }
    info.lpFile = wide_folder.c_str();
    if (!ShellExecuteExW(&info)) {
      if (const DWORD error = GetLastError(); error != 0) {
        const HRESULT failure = HRESULT_FROM_WIN32(error);
        return ShellError{ShellError::Kind::com, system_message(static_cast<std::uint32_t>(failure)), failure};
      }
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<Shell> make_system_shell() { return std::make_unique<WindowsShell>(); }

}  // namespace corvanel::system
