#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "commands/shell.h"

namespace corvanel::commands {
namespace {

namespace fs = std::filesystem;

TEST(SystemShell, CanonicalizesExistingItemsAndReportsMissingOnesWithTheIoText) {
  const fs::path dir = fs::temp_directory_path() / ("corvanel-shell-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "sub" / "file.txt") << "x";
  const std::unique_ptr<Shell> shell = make_system_shell();

  Result<std::string> canonical = shell->canonicalize((dir / "sub" / ".." / "sub" / "file.txt").string());
  ASSERT_TRUE(canonical.ok()) << canonical.error().message;
  EXPECT_EQ(fs::path(*canonical), fs::canonical(dir / "sub" / "file.txt"));
  EXPECT_TRUE(fs::path(*canonical).is_absolute());

  Result<std::string> missing = shell->canonicalize((dir / "missing").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().message.ends_with(" (os error 2)")) << missing.error().message;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace corvanel::commands
