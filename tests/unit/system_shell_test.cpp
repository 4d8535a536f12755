/*
 * Checks path canonicalization by the system shell on a real temporary directory: an existing file
 * gives its absolute canonical path, a missing one an io error whose message carries the system
 * error number.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "commands/opener/opener_errors.h"
#include "system/shell.h"

namespace corvanel::system {
namespace {

namespace fs = std::filesystem;

TEST(SystemShell, CanonicalizesExistingItemsAndReportsMissingOnesWithTheIoText) {
  // The random suffix keeps two runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("corvanel-shell-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "sub" / "file.txt") << "x";
  const std::unique_ptr<Shell> shell = make_system_shell();

  ShellResult<std::string> canonical = shell->canonicalize((dir / "sub" / ".." / "sub" / "file.txt").string());
  ASSERT_TRUE(canonical.ok()) << canonical.error().detail;
  EXPECT_EQ(fs::path(*canonical), fs::canonical(dir / "sub" / "file.txt"));
  EXPECT_TRUE(fs::path(*canonical).is_absolute());

  ShellResult<std::string> missing = shell->canonicalize((dir / "missing").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ShellError::Kind::io);
  const std::string text = commands::shell_failure(missing.error()).message;
  // Error 2 means file not found on Windows and POSIX alike, so one suffix serves both.
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace corvanel::system
