// The opener's shell calls on Windows, through the opener itself, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "commands/builtin_access_list.h"
#include "commands/opener_plugin.h"
#include "commands/shell.h"
#include "window/system/error_text.h"

namespace corvanel::commands {
namespace {

// The opener on the real shell, its tasks run at once.
struct Opener {
  AccessList list = build_builtin_access_list().value();
  OpenerPlugin plugin{std::shared_ptr<Shell>(make_system_shell()), [](std::function<void()> task) { task(); }};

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
  auto shell = make_system_shell();
  const auto canonical = shell->canonicalize((folder / "." / "a.txt").string());
  ASSERT_TRUE(canonical.ok()) << canonical.error().message;
  EXPECT_TRUE(canonical->starts_with("\\\\?\\")) << *canonical;
  EXPECT_TRUE(canonical->ends_with("\\corvanel reveal\\a.txt")) << *canonical;
  const auto missing = shell->canonicalize((folder / "missing.txt").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, window::system::os_error_text(ERROR_FILE_NOT_FOUND));
}

// The file manager windows that a reveal opens outlive the test; they must
// not inherit its output, or the test's runner would wait for them.
class DetachedOutput {
 public:
  DetachedOutput() {
    null_ = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
    for (DWORD i = 0; i < 3; ++i) {
      saved_[i] = GetStdHandle(kinds_[i]);
      SetStdHandle(kinds_[i], null_);
    }
  }
  ~DetachedOutput() {
    for (DWORD i = 0; i < 3; ++i) SetStdHandle(kinds_[i], saved_[i]);
    CloseHandle(null_);
  }

 private:
  static constexpr DWORD kinds_[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE saved_[3] = {};
  HANDLE null_ = INVALID_HANDLE_VALUE;
};

TEST(WindowsShell, RevealsFilesAndRefusesMissingItemsAndRoots) {
  const DetachedOutput detached;
  const auto folder = scratch_folder();
  std::ofstream(folder / "shown.txt") << "shown";
  Opener opener;
  EXPECT_EQ(opener.reveal((folder / "shown.txt").string()), "null");
  // A folder is shown selected in its own parent.
  EXPECT_EQ(opener.reveal(folder.string()), "null");

  const std::string missing = opener.reveal((folder / "missing.txt").string());
  EXPECT_TRUE(missing.ends_with(" (os error 2)")) << missing;
  EXPECT_EQ(missing, window::system::os_error_text(ERROR_FILE_NOT_FOUND));

  EXPECT_EQ(opener.reveal("C:\\"), "Path doesn't have a parent: C:\\");
}

}  // namespace
}  // namespace corvanel::commands
