/*
 * Checks the two directions between plain Windows paths and their verbatim form, which starts with
 * \\?\. Simplifying drops the prefix only when the plain path would name the same item, and
 * otherwise returns its input unchanged. The other direction adds the prefix to full drive and
 * share paths, and leaves relative, device and already verbatim ones as they are. Both tests run
 * tables of a path and its expected result through one function, so a path that must stay
 * untouched appears twice in its row.
 */
#include "system/verbatim_path.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanel::commands {
namespace {

struct Case {
  std::string path;
  std::string expected;
};

// The letter is one byte and one UTF-16 unit, so string sizes can stand for units in the sums
// below.
std::string name_of(std::size_t units) { return std::string(units, 'n'); }

TEST(SimplifyVerbatimPath, PlainFormOnlyWhenItNamesTheSameItem) {
  const std::string v = R"(\\?\)";
  // The whole verbatim path must be shorter than 261 units, which also keeps
  // every name within 255.
  const std::string fits = v + R"(C:\)" + name_of(120) + "\\" + name_of(132);
  const std::string too_long = fits + "n";
  // The parts add up as 4 for the prefix, 3 for the drive and root, 120, 1 for the separator and
  // 132. One more letter gives 261 and keeps the prefix.
  ASSERT_EQ(fits.size(), 260u);
  // In the rows with a four-byte character, 4 + 3 + 251 + 2 gives 260 units and is simplified,
  // while 252 letters give 261 and are not.
  const Case cases[] = {
      {v + R"(C:\Users\me\file.txt)", R"(C:\Users\me\file.txt)"},
      {v + R"(C:\)", R"(C:\)"},
      {v + R"(d:\data)", R"(d:\data)"},
      {fits, fits.substr(4)},
      {too_long, too_long},
      // The limit counts UTF-16 units, not bytes: a four-byte character is two.
      {v + "C:\\" + name_of(251) + "\xF0\x9F\x98\x80", "C:\\" + name_of(251) + "\xF0\x9F\x98\x80"},
      {v + "C:\\" + name_of(252) + "\xF0\x9F\x98\x80", v + "C:\\" + name_of(252) + "\xF0\x9F\x98\x80"},
      {v + R"(C:\caf)" + "\xC3\xA9", R"(C:\caf)" + std::string("\xC3\xA9")},
      // Not a drive path, or no root.
      {R"(C:\plain\already)", R"(C:\plain\already)"},
      {v + R"(UNC\server\share\f)", v + R"(UNC\server\share\f)"},
      {v + R"(1:\x)", v + R"(1:\x)"},
      {v + R"(C:)", v + R"(C:)"},
      {v + R"(C:relative)", v + R"(C:relative)"},
      {R"(\\.\C:\x)", R"(\\.\C:\x)"},
      // Names the plain form would read differently.
      {v + R"(C:\dir\.\file)", v + R"(C:\dir\.\file)"},
      {v + R"(C:\dir\..\file)", v + R"(C:\dir\..\file)"},
      {v + R"(C:\dir\\file)", v + R"(C:\dir\\file)"},
      {v + R"(C:\dir\)", v + R"(C:\dir\)"},
      {v + R"(C:\ends.)", v + R"(C:\ends.)"},
      {v + R"(C:\ends )", v + R"(C:\ends )"},
      {v + R"(C:\a/b)", v + R"(C:\a/b)"},
      {v + R"(C:\a:b)", v + R"(C:\a:b)"},
      {v + R"(C:\a*b)", v + R"(C:\a*b)"},
      {v + R"(C:\a?b)", v + R"(C:\a?b)"},
      {v + R"(C:\a"b)", v + R"(C:\a"b)"},
      {v + R"(C:\a<b)", v + R"(C:\a<b)"},
      {v + R"(C:\a>b)", v + R"(C:\a>b)"},
      {v + R"(C:\a|b)", v + R"(C:\a|b)"},
      {v + "C:\\a\x01" "b", v + "C:\\a\x01" "b"},
      {v + "C:\\bad\xFF", v + "C:\\bad\xFF"},
      // Reserved device names, in any letter case, with or without extension.
      {v + R"(C:\dir\CON)", v + R"(C:\dir\CON)"},
      {v + R"(C:\dir\con.txt)", v + R"(C:\dir\con.txt)"},
      {v + R"(C:\dir\Nul .log)", v + R"(C:\dir\Nul .log)"},
      {v + R"(C:\dir\aux.tar.gz)", v + R"(C:\dir\aux.tar.gz)"},
      {v + R"(C:\COM1\x)", v + R"(C:\COM1\x)"},
      {v + R"(C:\lpt9)", v + R"(C:\lpt9)"},
      {v + R"(C:\prn)", v + R"(C:\prn)"},
      {v + R"(C:\COM0)", R"(C:\COM0)"},
      {v + R"(C:\LPT10)", R"(C:\LPT10)"},
      {v + R"(C:\CONSOLE.txt)", R"(C:\CONSOLE.txt)"},
      {v + R"(C:\.nul)", R"(C:\.nul)"},
  };
  for (const Case& c : cases) EXPECT_EQ(system::simplify_verbatim_path(c.path), c.expected) << c.path;
}

TEST(VerbatimForm, TakesFullDriveAndSharePathsBeyondMaxPath) {
  const std::string v = R"(\\?\)";
  // 3 + 200 + 1 + 200 makes 404 units, well past the limit of simplifying; length does not hold
  // back the prefix.
  const std::string deep = R"(C:\)" + name_of(200) + "\\" + name_of(200);
  const Case cases[] = {
      {R"(C:\Users\me\AppData\Local\Temp)", v + R"(C:\Users\me\AppData\Local\Temp)"},
      {R"(z:\)", v + R"(z:\)"},
      {deep, v + deep},
      {R"(\\server\share\folder)", v + R"(UNC\server\share\folder)"},
      // Verbatim and device paths already.
      {v + R"(C:\x)", v + R"(C:\x)"},
      {v + R"(UNC\server\share)", v + R"(UNC\server\share)"},
      {R"(\\.\pipe\name)", R"(\\.\pipe\name)"},
      // Not full: left for the caller to see.
      {R"(C:relative)", R"(C:relative)"},
      {R"(\rooted)", R"(\rooted)"},
      {R"(relative\name)", R"(relative\name)"},
      {"", ""},
  };
  // There is no error result to check: a path that is not full, even an empty one, comes back as
  // it was given.
  for (const Case& c : cases) EXPECT_EQ(system::verbatim_form(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace corvanel::commands
