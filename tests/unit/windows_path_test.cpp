// Windows path arithmetic on text, the same on every build.
#include <gtest/gtest.h>

#include <string>

#include "commands/groups/windows_path.h"

namespace corvanel::commands::windows_path {
namespace {

using namespace std::string_literals;

struct Case {
  std::string input;
  std::string expected;
};

TEST(WindowsPath, Normalize) {
  // Rooted paths drop a ".." that would climb above the root, so C:/x/../../y gives C:\y. Relative
  // and drive-relative ones keep it, so C:x\..\.. gives C:.. because the drive's current directory
  // is not known here. A trailing separator survives.
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"a/b\\c", "a\\b\\c"},
      {"a//b\\\\c/", "a\\b\\c\\"},
      {"a\\.\\b\\..\\c", "a\\c"},
      {"..\\..\\a", "..\\..\\a"},
      {"a\\..\\..", ".."},
      {"C:/x/../../y", "C:\\y"},
      {"C:x\\..\\..", "C:.."},
      {"c:", "c:"},
      {"\\", "\\"},
      {"/foo/./bar", "\\foo\\bar"},
      {"\\\\server\\share\\..\\x", "\\\\server\\share\\x"},
      {"//server/share/a/", "\\\\server\\share\\a\\"},
      {"\\\\.\\pipe\\name", "\\\\.\\pipe\\name"},
      // Verbatim paths are taken as written: no dots, no forward slashes.
      {"\\\\?\\C:\\a\\..\\b/c", "\\\\?\\C:\\a\\..\\b/c"},
      {"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\x"},
  };
  for (const auto& c : cases) {
    auto normalized = normalize(c.input);
    // Stops here on an error, since the next line reads the value.
    ASSERT_TRUE(normalized) << c.input;
    EXPECT_EQ(*normalized, c.expected) << c.input;
  }
}

TEST(WindowsPath, IsAbsolute) {
  // A drive letter alone is not enough: C: and C:x depend on that drive's current directory. A
  // leading separator counts, even with no drive. The drive must be a letter, so 1:\x is not
  // absolute.
  const std::pair<std::string, bool> cases[] = {
      {"C:\\", true},          {"C:/x", true},      {"C:", false},          {"C:x", false},
      {"\\x", true},           {"/x", true},        {"x\\y", false},        {"", false},
      {"\\\\server\\s", true}, {"\\\\?\\C:\\", true}, {"\\\\.\\COM1", true}, {"1:\\x", false},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(is_absolute(input), expected) << input;
}

TEST(WindowsPath, DirnameBasenameExtname) {
  struct Parts {
    std::string path, dir, base, ext;
  };
  const Parts cases[] = {
      {"C:\\a\\b.txt", "C:\\a", "b.txt", ".txt"},
      {"C:\\a\\b\\", "C:\\a", "b", ""},
      {"C:\\", "C:\\", "", ""},
      {"C:x", "C:", "x", ""},
      {"a/b.tar.gz", "a", "b.tar.gz", ".gz"},
      {"file", ".", "file", ""},
      {".bashrc", ".", ".bashrc", ""},
      {"..", ".", "..", ""},
      {"a.", ".", "a.", "."},
      {"\\\\server\\share\\f.x", "\\\\server\\share\\", "f.x", ".x"},
      {"\\\\?\\C:\\dir\\a/b.png", "\\\\?\\C:\\dir", "a/b.png", ".png"},
      {"", ".", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(*dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(*basename(c.path), c.base) << c.path;
    EXPECT_EQ(*extname(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(*basename("C:\\a\\b.txt", ".txt"), "b");
  EXPECT_EQ(*basename("C:\\a\\.txt", ".txt"), ".txt");  // nothing would be left
  // A suffix that does not match leaves the name alone.
  EXPECT_EQ(*basename("C:\\a\\b.txt", ".png"), "b.txt");
}

TEST(WindowsPath, JoinAndResolve) {
  EXPECT_EQ(*join({}), ".");
  EXPECT_EQ(*join({"", ""}), ".");
  EXPECT_EQ(*join({"C:\\a", "b/c", "..", "d"}), "C:\\a\\b\\d");
  // The separators on both sides of the seam become one; a leading one does not restart at the
  // root, as it does in resolve.
  EXPECT_EQ(*join({"a\\", "\\b"}), "a\\b");
  EXPECT_EQ(*join({"\\\\?\\C:\\x", "y/z"}), "\\\\?\\C:\\x\\y/z");

  const std::string cwd = "D:\\work\\dir";
  // Pieces apply from left to right on top of cwd. A rooted piece restarts at the root of the
  // drive reached so far, and one with another drive replaces the path. Four ".." from D:\work\dir
  // stop at D:\. A trailing separator is dropped, unlike in normalize.
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{}, "D:\\work\\dir"},
      {{"a", "b\\..\\c"}, "D:\\work\\dir\\a\\c"},
      {{"C:\\x", "y", "..\\z\\"}, "C:\\x\\z"},
      {{"C:\\x", "\\y"}, "C:\\y"},
      {{"\\top"}, "D:\\top"},
      {{"C:\\x", "E:\\y", "z"}, "E:\\y\\z"},
      {{"C:rel"}, "C:\\rel"},  // another drive's relative path: rooted there
      {{"..\\..\\..\\.."}, "D:\\"},
      {{"\\\\server\\share\\a", "..\\..\\b"}, "\\\\server\\share\\b"},
  };
  for (const auto& [pieces, expected] : cases) {
    auto resolved = resolve(pieces, cwd);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, expected) << expected;
  }
  // A POSIX current directory, as the Linux build has, is a rooted path.
  EXPECT_EQ(*resolve({"a"}, "/home/user"), "\\home\\user\\a");
}

TEST(WindowsPath, RefusesNulAndOverlongPaths) {
  // The s suffix keeps the whole literal; as a plain C string it would end at the NUL and the test
  // would check C:\a.
  const std::string with_nul = "C:\\a\0b"s;
  EXPECT_EQ(normalize(with_nul).error().message, nul_text);
  EXPECT_EQ(dirname(with_nul).error().message, nul_text);
  EXPECT_EQ(extname(with_nul).error().message, nul_text);
  EXPECT_EQ(join({"a", with_nul}).error().message, nul_text);
  EXPECT_EQ(resolve({with_nul}, "C:\\").error().message, nul_text);
  EXPECT_EQ(basename("a", "\0"s).error().message, nul_text);

  // 32767 UTF-16 units pass, one more does not; a character beyond the basic
  // plane counts two.
  const std::string longest = "C:\\" + std::string(max_length - 3, 'a');
  // Three characters of root plus max_length - 3 letters is exactly the limit.
  EXPECT_TRUE(normalize(longest));
  EXPECT_EQ(normalize(longest + "a").error().message, too_long_text);
  EXPECT_EQ(utf16_length("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);  // é € 😀
  // One unit below the limit plus a character of two units is one unit over.
  EXPECT_EQ(normalize(std::string(max_length - 1, 'a') + "\xF0\x9F\x98\x80").error().message, too_long_text);
  // A join is judged by its result.
  EXPECT_EQ(join({longest, "b"}).error().message, too_long_text);
  // The path is too long halfway, but ".." takes b away again and it ends as longest.
  EXPECT_TRUE(join({longest, "b", ".."}));
}

}  // namespace
}  // namespace corvanel::commands::windows_path
