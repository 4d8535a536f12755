// The opener's shell calls on Windows, through the opener itself, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "commands/access/builtin_access_list.h"
#include "commands/opener/opener_errors.h"
#include "commands/opener/opener_plugin.h"
#include "system/error_text.h"
#include "system/shell.h"

namespace corvanel::commands {
namespace {

// The opener on the real shell, its tasks run at once.
struct Opener {
  AccessList list = build_builtin_access_list().value();
  OpenerPlugin plugin{std::shared_ptr<system::Shell>(system::make_system_shell()), [](std::function<void()> task) { task(); }};

  Opener() { plugin.use_access_list(list); }

  // "null" on success, the rejection's text otherwise.
  std::string reveal(const std::string& path) {
    std::optional<bridge::InvokeResponse> response;
    bridge::Invoke invoke{{}, {"main", "main"},
                          bridge::InvokeResponder([&](bridge::InvokeResponse r) { response = std::move(r); })};
    invoke.request.command = "reveal_item_in_dir";
    invoke.request.body = json::Value(json::Object{{"path", json::Value(path)}});
    EXPECT_TRUE(plugin.handle(invoke));
    if (!response) return "<no reply>";
    if (response->success) return std::get<bridge::JsonText>(response->body).text;
    return response->failure.is_string() ? response->failure.as_string() : json::write(response->failure);
  }
};

std::filesystem::path scratch_folder() {
  auto folder = std::filesystem::temp_directory_path() / "corvanel reveal";
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(WindowsShell, CanonicalPathsAreVerbatimAndFinal) {
  const auto folder = scratch_folder();
  std::ofstream(folder / "a.txt") << "a";
  auto shell = system::make_system_shell();
  const auto canonical = shell->canonicalize((folder / "." / "a.txt").string());
  ASSERT_TRUE(canonical.ok()) << canonical.error().detail;
  EXPECT_TRUE(canonical->starts_with("\\\\?\\")) << *canonical;
  EXPECT_TRUE(canonical->ends_with("\\corvanel reveal\\a.txt")) << *canonical;
  const auto missing = shell->canonicalize((folder / "missing.txt").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(shell_failure(missing.error()).message, system::os_error_text(ERROR_FILE_NOT_FOUND));
}

// Programs the shell starts get the test's standard handles; a file manager
// window left open must not keep the test's output open (its runner would
// wait for the end of it). Standard error is scripts/wine-run.sh's to keep.
class DetachedOutput {
 public:
  DetachedOutput() {
    null_ = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
    for (DWORD i = 0; i < 2; ++i) {
      saved_[i] = GetStdHandle(kinds_[i]);
      SetStdHandle(kinds_[i], null_);
    }
  }
  ~DetachedOutput() {
    for (DWORD i = 0; i < 2; ++i) SetStdHandle(kinds_[i], saved_[i]);
    CloseHandle(null_);
  }

 private:
  static constexpr DWORD kinds_[2] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE};
  HANDLE saved_[2] = {};
  HANDLE null_ = INVALID_HANDLE_VALUE;
};

// The file manager's windows: the test looks for the one a reveal opens,
// checks which folder it shows, and closes it again. A window left open
// would keep its process, and with it everything the process inherited from
// the test, alive after the test.
class FolderWindows {
 public:
  FolderWindows() { before_ = top_level_windows(); }
  ~FolderWindows() {
    for (HWND window : top_level_windows()) {
      if (!before_.contains(window)) close(window);
    }
  }

  // The title of a window that has appeared since the last call (or since
  // construction), after closing it and waiting for its process to end;
  // empty if none appears in time.
  std::wstring close_new_window() {
    const ULONGLONG deadline = GetTickCount64() + 60'000;
    while (GetTickCount64() < deadline) {
      for (HWND window : top_level_windows()) {
        if (before_.contains(window)) continue;
        before_.insert(window);
        wchar_t title[256] = {};
        GetWindowTextW(window, title, 256);
        close(window);
        return title;
      }
      Sleep(100);
    }
    return {};
  }

 private:
  // Only the file manager's: other tests' windows share the display.
  static bool is_file_manager(DWORD process_id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) return false;
    wchar_t image[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    const bool named = QueryFullProcessImageNameW(process, 0, image, &length) != FALSE;
    CloseHandle(process);
    return named && std::wstring_view(image, length).ends_with(L"\\explorer.exe");
  }
  static BOOL CALLBACK add(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (IsWindowVisible(window) && GetWindowTextLengthW(window) > 0 && is_file_manager(process)) {
      reinterpret_cast<std::set<HWND>*>(found)->insert(window);
    }
    return TRUE;
  }
  static std::set<HWND> top_level_windows() {
    std::set<HWND> found;
    EnumWindows(add, reinterpret_cast<LPARAM>(&found));
    return found;
  }
  static void close(HWND window) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (process != nullptr) {
      WaitForSingleObject(process, 20'000);
      CloseHandle(process);
    }
  }

  std::set<HWND> before_;
};

TEST(WindowsShell, RevealsFilesAndRefusesMissingItemsAndRoots) {
  const DetachedOutput detached;
  const auto folder = scratch_folder();
  std::ofstream(folder / "shown.txt") << "shown";
  Opener opener;
  FolderWindows windows;
  EXPECT_EQ(opener.reveal((folder / "shown.txt").string()), "null");
  EXPECT_EQ(windows.close_new_window(), L"corvanel reveal") << "the file's folder is shown";
  // A folder is shown selected in its own parent.
  EXPECT_EQ(opener.reveal(folder.string()), "null");
  EXPECT_EQ(windows.close_new_window(), folder.parent_path().filename().wstring()) << "the folder's parent is shown";

  const std::string missing = opener.reveal((folder / "missing.txt").string());
  EXPECT_TRUE(missing.ends_with(" (os error 2)")) << missing;
  EXPECT_EQ(missing, system::os_error_text(ERROR_FILE_NOT_FOUND));

  EXPECT_EQ(opener.reveal("C:\\"), "Path doesn't have a parent: C:\\");
}

}  // namespace
}  // namespace corvanel::commands
