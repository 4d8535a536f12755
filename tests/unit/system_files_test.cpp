#include "system/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace corvanel::system {
namespace {

// A fresh folder of this test's own, removed at the end: its name is the
// process's, as the tests of a run (and runs of other trees) go side by side.
struct Scratch {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("corvanel-files-" + std::to_string(::getpid()));
  Scratch() { std::filesystem::remove_all(root); }
  ~Scratch() { std::filesystem::remove_all(root); }
  std::string at(const std::string& relative) const { return (root / relative).string(); }
};

// Binary mode keeps newline bytes as they are. The stream is a temporary, closed at the end of the
// statement, so a read that follows sees all the bytes.
void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(SystemFiles, MakesFoldersWithParentsAndKeepsWhatIsThere) {
  const Scratch scratch;
  const std::string folder = scratch.at("a/b/c");
  ASSERT_TRUE(make_folders(folder).ok());
  EXPECT_TRUE(is_folder(folder));
  EXPECT_TRUE(is_folder(scratch.at("a/b")));
  write(scratch.at("a/b/c/kept"), "x");
  ASSERT_TRUE(make_folders(folder).ok());
  EXPECT_TRUE(path_exists(scratch.at("a/b/c/kept")));

  // A file where a parent should be is the system's error; a file at the
  // path itself is left for the caller to find with is_folder.
  write(scratch.at("file"), "x");
  const Result<void> blocked = make_folders(scratch.at("file/inner"));
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().message, "Not a directory");
  EXPECT_TRUE(make_folders(scratch.at("file")).ok());
  EXPECT_TRUE(path_exists(scratch.at("file")));
  EXPECT_FALSE(is_folder(scratch.at("file")));
  EXPECT_FALSE(path_exists(scratch.at("missing")));
}

TEST(SystemFiles, ReadsWholeFilesOfEverySize) {
  const Scratch scratch;
  ASSERT_TRUE(make_folders(scratch.root.string()).ok());
  // Around the 64 KiB read buffer, and bytes that text streams would change.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                 std::size_t{65537}, std::size_t{300000}}) {
    std::string bytes(size, '\0');
    // Plain i % 256 would make every 64 KiB block the same, so a block read twice would go
    // unnoticed. The newline every 251 bytes breaks that: it falls at 7, 258 and so on, and at
    // other places in the next block.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251 == 7 ? '\n' : i % 256);
    const std::string path = scratch.at("bytes-" + std::to_string(size));
    write(path, bytes);
    const auto length = file_size(path);
    ASSERT_TRUE(length.ok()) << size;
    EXPECT_EQ(*length, size);
    const auto read = read_file(path);
    ASSERT_TRUE(read.ok()) << size;
    EXPECT_EQ(std::string(read->begin(), read->end()), bytes) << size;
  }
  const struct {
    std::string path;
    std::string message;
  } failures[] = {
      {scratch.at("missing"), "No such file or directory"},
      {scratch.root.string(), "Is a directory"},
  };
  for (const auto& failure : failures) {
    const auto length = file_size(failure.path);
    ASSERT_FALSE(length.ok()) << failure.path;
    EXPECT_EQ(length.error().message, failure.message);
    const auto read = read_file(failure.path);
    ASSERT_FALSE(read.ok()) << failure.path;
    EXPECT_EQ(read.error().message, failure.message);
  }
}

// The Linux forms; the Windows ones are in tests/windows/system_test.cpp.
TEST(SystemFiles, JoinsAndSplitsPathsAsTheLibraryReadsThem) {
  const struct {
    std::string_view path;
    std::optional<std::string> parent;
  } parents[] = {
      {"/a/b", "/a"}, {"/a", "/"},    {"/", std::nullopt}, {"//", std::nullopt}, {"", std::nullopt},
      {"a", ""},      {"a/b", "a"},   {"/a/b/", "/a/b"},   {"/a//b", "/a"},      {"/a b/ü.txt", "/a b"},
  };
  for (const auto& c : parents) {
    EXPECT_EQ(parent_folder(c.path), c.parent) << c.path;
    // For / the library gives / itself as the parent where parent_folder gives none, so the rows
    // without a parent aren't compared.
    if (c.parent) {
      EXPECT_EQ(std::filesystem::path(c.path).parent_path().string(), *c.parent) << c.path;
    }
  }
  // An absolute name replaces the folder, and an empty folder adds no slash.
  const struct {
    std::string_view folder;
    std::string_view name;
    std::string_view joined;
  } joins[] = {
      {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "b/c", "/a/b/c"}, {"/a", "/b", "/b"}, {"", "b", "b"},
  };
  for (const auto& c : joins) {
    EXPECT_EQ(join_path(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    EXPECT_EQ((std::filesystem::path(c.folder) / c.name).string(), c.joined) << c.folder << " + " << c.name;
  }
}

}  // namespace
}  // namespace corvanel::system
