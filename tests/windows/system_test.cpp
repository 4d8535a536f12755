// The Windows system facilities and the Win32 layer's own conversions, run
// under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "system/environment.h"
#include "system/error_text.h"
#include "system/files.h"
#include "system/known_folders.h"
#include "system/local_app_data.h"
#include "system/random.h"
#include "system/random_sources_win.h"
#include "system/ui_language.h"
#include "system/wide_text.h"
#include "window/win32/startup_failure_notice.h"
#include "window/win32/window_icon.h"

namespace corvanel::window {
namespace {

// The two forms differ in the code: a Win32 error ends in its decimal number, as
// ERROR_FILE_NOT_FOUND is 2, while an HRESULT ends in eight hex digits.
TEST(WindowsErrorText, IoAndComForms) {
  const std::string missing = system::os_error_text(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(missing.ends_with(" (os error 2)")) << missing;
  EXPECT_GT(missing.size(), std::string(" (os error 2)").size()) << "the system's message comes first";

  // The literal does not fit a signed 32-bit integer, so the cast keeps its bits and makes the
  // value negative; the text must still show the unsigned digits.
  const std::string hresult = system::hresult_error_text(static_cast<std::int32_t>(0x80070002));
  EXPECT_TRUE(hresult.ends_with(" (0x80070002)")) << hresult;
  // 13 is the length of " (0x80070002)": a space, two brackets and ten characters of code. What is
  // left must be the system's message exactly, with nothing trimmed or added.
  EXPECT_EQ(hresult.substr(0, hresult.size() - 13), system::system_message(0x80070002));
  // Upper-case digits, and the code alone when the system has no message.
  EXPECT_EQ(system::hresult_error_text(static_cast<std::int32_t>(0xA00BCDEF)), "0xA00BCDEF");
  // A description given by the caller stands in for the system's message, and the code is still
  // appended.
  EXPECT_EQ(system::hresult_error_text(static_cast<std::int32_t>(0x80004005), "described by the call"),
            "described by the call (0x80004005)");
}

TEST(WideText, RoundTripsAndReplacesInvalidBytes) {
  // The four escaped bytes are one character beyond U+FFFF, which takes two UTF-16 units, so the
  // round trip covers surrogate pairs too.
  const std::string text = "Grüße \xF0\x9F\x99\x82 C:\\dir";
  EXPECT_EQ(system::to_utf8(system::to_wide(text)), text);
  // The literal is split because a hex escape takes every hex digit that follows, and b is one.
  // The byte 0xFF never occurs in UTF-8; it becomes a single U+FFFD and the letters around it
  // stay.
  EXPECT_EQ(system::to_wide("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(system::to_utf8(L""), "");
}

TEST(ProcessEnvironment, ReadsVariablesAndTreatsEmptyAsUnset) {
  // Both variables are set before process_environment() is called, so the test holds whether the
  // values are read then or at each lookup.
  SetEnvironmentVariableW(L"CORVANEL_TEST_VALUE", L"wert \u00e4");
  SetEnvironmentVariableW(L"CORVANEL_TEST_EMPTY", L"");
  const auto environment = system::process_environment();
  EXPECT_EQ(environment("CORVANEL_TEST_VALUE"), "wert \xC3\xA4");
  // Setting a variable to an empty string keeps it defined; only a null value would delete it. So
  // this result comes from the reader's own rule, and callers cannot tell empty from unset.
  EXPECT_EQ(environment("CORVANEL_TEST_EMPTY"), std::nullopt);
  EXPECT_EQ(environment("CORVANEL_TEST_UNSET"), std::nullopt);
}

TEST(KnownFolders, LocalAppDataIsTheKnownFolderNotTheVariable) {
  // The change lasts for the rest of the process, so tests that run later in it see this value as
  // well.
  SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\elsewhere");
  const auto folder = system::local_app_data_folder(system::process_environment());
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(std::filesystem::path(*folder).is_absolute()) << *folder;
  EXPECT_TRUE(std::filesystem::is_directory(*folder)) << *folder;
  EXPECT_NE(*folder, "C:\\elsewhere");
}

TEST(KnownFolders, AreTheShellsFoldersInTheirOwnForm) {
  using system::KnownFolder;
  SetEnvironmentVariableW(L"APPDATA", L"C:\\elsewhere");
  const auto environment = system::process_environment();
  // Assertions that return early need a void function, so a failure is recorded here and an empty
  // string returned, which the length check in the loop below then stops at.
  auto folder = [&](KnownFolder which) {
    auto found = system::known_folder(which, environment);
    EXPECT_TRUE(found.ok()) << static_cast<int>(which) << ": " << (found ? "" : found.error().message);
    return found ? *found : std::string();
  };
  const KnownFolder all[] = {KnownFolder::home,       KnownFolder::desktop,      KnownFolder::document,
                             KnownFolder::download,   KnownFolder::picture,      KnownFolder::audio,
                             KnownFolder::video,      KnownFolder::public_share, KnownFolder::templates,
                             KnownFolder::config,     KnownFolder::data,         KnownFolder::local_data,
                             KnownFolder::cache,      KnownFolder::temp,         KnownFolder::executable};
  for (KnownFolder which : all) {
    const std::string path = folder(which);
    // "X:\..." with no separator at the end, for the path commands to join.
    ASSERT_GT(path.size(), 3u) << path;
    // The length check comes first because substr(1, 2) throws on an empty string and back() is
    // undefined on one. It also turns down a bare drive root such as "C:\", which has just three
    // characters.
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
    EXPECT_NE(path.back(), '\\') << path;
  }
  const std::string home = folder(KnownFolder::home);
  EXPECT_EQ(folder(KnownFolder::local_data), *system::local_app_data_folder(environment));
  // Cache and local_data are one folder, and so are config and data, so files of the same name
  // written to both of a pair would collide.
  EXPECT_EQ(folder(KnownFolder::cache), folder(KnownFolder::local_data));
  EXPECT_EQ(folder(KnownFolder::config), folder(KnownFolder::data));
  EXPECT_NE(folder(KnownFolder::config), "C:\\elsewhere") << "the known folder, not the variable";
  EXPECT_TRUE(folder(KnownFolder::document).starts_with(home + "\\")) << folder(KnownFolder::document);
  // The path is UTF-8 and is widened first, because how std::filesystem reads a narrow string
  // depends on the library.
  EXPECT_TRUE(std::filesystem::is_directory(system::to_wide(folder(KnownFolder::temp))));

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The executable folder is the one that holds the running program, not the program's own path.
  EXPECT_EQ(system::to_wide(folder(KnownFolder::executable)), std::filesystem::path(self).parent_path().wstring());

  // Folders Windows does not have.
  for (KnownFolder missing : {KnownFolder::runtime, KnownFolder::font}) {
    const auto found = system::known_folder(missing, environment);
    // The streamed *found is evaluated only when the assertion fails, which is just when there is
    // a value to print.
    ASSERT_FALSE(found.ok()) << *found;
    EXPECT_EQ(found.error().message, "the folder is not available on this system");
  }

  const auto current = system::current_directory();
  ASSERT_TRUE(current.ok());
  EXPECT_EQ(system::to_wide(*current), std::filesystem::current_path().wstring());
}

TEST(KnownFolders, TempIsWhereTheVariablesPointAtAnyLength) {
  using Variables = std::map<std::string, std::string, std::less<>>;
  // 3 + 200 + 1 + 200 makes 404 characters, beyond MAX_PATH (260), so a result held in a buffer of
  // that size would not match.
  const std::string deep = "C:\\" + std::string(200, 'd') + "\\" + std::string(200, 'e');
  // The relative case appends "\relative" to this, which needs a current directory other than a
  // drive root, since a root already ends in a separator.
  const std::string current = *system::current_directory();
  struct Case {
    Variables variables;
    std::string expected;
  };
  // TMP wins over TEMP, and TEMP over USERPROFILE. The result is made absolute and tidied: a
  // trailing separator goes, C:\a\..\b/c becomes C:\b\c, and a relative value is taken from the
  // current directory. The test creates none of these folders.
  const Case cases[] = {
      {{{"TMP", deep}, {"TEMP", "C:\\temp"}}, deep},
      {{{"TEMP", "C:\\temp\\"}, {"USERPROFILE", "C:\\users\\me"}}, "C:\\temp"},
      {{{"USERPROFILE", "C:\\users\\me"}}, "C:\\users\\me"},
      {{{"TMP", "C:\\a\\..\\b/c"}}, "C:\\b\\c"},
      {{{"TMP", "relative"}}, current + "\\relative"},
  };
  for (const Case& c : cases) {
    const system::Environment environment = [&](std::string_view name) -> std::optional<std::string> {
      // The map's std::less<> lets find take the string_view without building a std::string.
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    const auto folder = system::known_folder(system::KnownFolder::temp, environment);
    ASSERT_TRUE(folder.ok()) << c.expected << ": " << folder.error().message;
    EXPECT_EQ(*folder, c.expected);
  }
  // With no variable set at all, the last resort is the Windows directory.
  const auto windows =
      system::known_folder(system::KnownFolder::temp, [](std::string_view) { return std::optional<std::string>(); });
  ASSERT_TRUE(windows.ok());
  wchar_t expected[MAX_PATH];
  GetWindowsDirectoryW(expected, MAX_PATH);
  EXPECT_EQ(system::to_wide(*windows), expected);
}

TEST(UiLanguage, IsALocaleNameOfTheUserInterface) {
  // Wine's user interface is English (United States).
  EXPECT_EQ(system::ui_language(system::process_environment()), "en-US");
}

TEST(RandomSource, FillsEveryByte) {
  // Both arrays start as zeros, so bytes left unfilled show up in the count below: a gap of 64 or
  // more fails for certain, against 4096 / 256 = 16 zeros expected by chance.
  std::array<std::uint8_t, 4096> first{}, second{};
  ASSERT_TRUE(corvanel::system::fill_random(first).ok());
  ASSERT_TRUE(corvanel::system::fill_random(second).ok());
  EXPECT_NE(first, second);
  std::size_t zeros = 0;
  for (auto byte : first) zeros += byte == 0;
  EXPECT_LT(zeros, 64u) << "4096 random bytes hold about 16 zeros";
  // An empty buffer is a success, not an error.
  EXPECT_TRUE(corvanel::system::fill_random({}).ok());
}

Result<void> failing_source(std::span<std::uint8_t>) { return make_error("primary failed"); }
Result<void> also_failing_source(std::span<std::uint8_t>) { return make_error("fallback failed"); }

TEST(RandomSource, FallsBackToTheOlderCallWhenTheFirstFails) {
  std::array<std::uint8_t, 256> bytes{};
  ASSERT_TRUE(corvanel::system::fill_random_from(bytes, failing_source, corvanel::system::rtl_gen_random).ok());
  EXPECT_NE(bytes, (std::array<std::uint8_t, 256>{}));
  auto neither = corvanel::system::fill_random_from(bytes, failing_source, also_failing_source);
  ASSERT_FALSE(neither.ok());
  // When both sources fail, both messages are kept, in the order tried.
  EXPECT_EQ(neither.error().message, "primary failed; fallback failed");
}

TEST(StartupFailureNotice, SaysWhatToDoThenWhatFailed) {
  struct Case {
    const char* report;
    const wchar_t* advice_start;
  };
  // The first and third reports differ only in the WebView2 error at their end, so the advice has
  // to follow from that and not from the shared opening.
  const Case cases[] = {
      {"thread 'main' stopped with a fatal error at src/host.cpp:78:\nFailed to setup app: runtime error: "
       "failed to create webview: WebView2 error: File not found. (0x80070002)\n",
       L"Corvanel needs the Microsoft Edge WebView2 Runtime"},
      {"thread 'main' stopped with a fatal error at src/host.cpp:78:\nFailed to setup app: runtime error: "
       "failed to create webview: the WebView2 loader library WebView2Loader.dll could not be loaded from the "
       "program's folder: Module not found. (os error 126)\n",
       L"Corvanel's installation is incomplete"},
      {"thread 'main' stopped with a fatal error at src/host.cpp:78:\nFailed to setup app: runtime error: "
       "failed to create webview: WebView2 error: Access denied. (0x80070005)\n",
       L"Corvanel could not start."},
  };
  for (const Case& c : cases) {
    const std::wstring text = window::win32::startup_failure_text(c.report);
    EXPECT_TRUE(text.starts_with(c.advice_start)) << system::to_utf8(text);
    const std::string report(c.report);
    // Takes the report without its first line and its final newline. For "ab:\ncd\n" the size is 7
    // and the newline is at 3, so it starts at 4 and takes 7 - 3 - 2 = 2 characters: "cd".
    const std::string message = report.substr(report.find('\n') + 1, report.size() - report.find('\n') - 2);
    EXPECT_TRUE(text.ends_with(L"\n\n" + system::to_wide(message))) << system::to_utf8(text);
  }
}

TEST(WindowIcon, ReordersToBgraAndMasksTransparentPixels) {
  // 17 pixels wide, so that a mask row needs padding to 32 bits... of 16.
  Icon icon;
  icon.width = 17;
  icon.height = 2;
  for (std::uint32_t i = 0; i < icon.width * icon.height; ++i) {
    // In rows of 17, these are the first and last pixels of the top row and the first of the
    // second. The others are only partly opaque at 200, and must still leave their mask bits
    // clear.
    const std::uint8_t alpha = (i == 0 || i == 16 || i == 17) ? 0 : 200;
    icon.rgba.insert(icon.rgba.end(), {10, 20, 30, alpha});
  }
  const auto bits = win32::icon_bits(icon);
  ASSERT_EQ(bits.bgra.size(), icon.rgba.size());
  // Bytes 4 to 7 are pixel 1, the first that is not transparent: red 10 and blue 30 change places,
  // green and alpha stay.
  EXPECT_EQ((std::array{bits.bgra[4], bits.bgra[5], bits.bgra[6], bits.bgra[7]}),
            (std::array<std::uint8_t, 4>{30, 20, 10, 200}));
  // Rows of 17 bits padded to 32: bit set where the pixel is transparent.
  ASSERT_EQ(bits.and_mask.size(), 8u);
  // Each row takes 4 bytes, leftmost pixel in the highest bit: pixel x of row y is bit 0x80 >> (x
  // % 8) of byte y * 4 + x / 8. Pixel 16 is thus the top bit of byte 2.
  EXPECT_EQ(bits.and_mask[0], 0x80);  // pixel 0
  EXPECT_EQ(bits.and_mask[1], 0x00);
  EXPECT_EQ(bits.and_mask[2], 0x80);  // pixel 16
  EXPECT_EQ(bits.and_mask[4], 0x80);  // pixel 17 is the next row's first
  EXPECT_EQ(bits.and_mask[6], 0x00);

  Icon truncated = icon;
  // 17 * 2 * 4 = 136 bytes are needed for this size; with 10, both functions must give nothing
  // instead of reading past the end.
  truncated.rgba.resize(10);
  EXPECT_TRUE(win32::icon_bits(truncated).bgra.empty());
  EXPECT_EQ(win32::create_icon(truncated), nullptr);
  HICON made = win32::create_icon(icon);
  EXPECT_NE(made, nullptr);
  DestroyIcon(made);
}


// The Windows forms of paths, read as std::filesystem reads them, and files
// named in UTF-8 that are not ASCII.
TEST(SystemFiles, WindowsPathsAndUnicodeNames) {
  // No value and an empty one differ: a drive or its root has no parent, while a lone relative
  // name has the empty path as its parent. A trailing separator counts as an empty last part, so
  // only the separator goes.
  const struct {
    std::string_view path;
    std::optional<std::string> parent;
  } parents[] = {
      {"C:\\a\\b", "C:\\a"},  {"C:\\a", "C:\\"},        {"C:\\", std::nullopt}, {"C:", std::nullopt},
      {"C:/a/b", "C:/a"},       {"a\\b", "a"},            {"a", ""},           {"C:\\a\\b\\", "C:\\a\\b"},
      {"\\\\server\\share\\x", "\\\\server\\share"}, {"\\\\server\\share", "\\\\server"},
  };
  for (const auto& c : parents) {
    EXPECT_EQ(system::parent_folder(c.path), c.parent) << c.path;
    // Cases without a parent are left out of the comparison, because std::filesystem gives a root
    // as its own parent.
    if (c.parent) {
      EXPECT_EQ(std::filesystem::path(c.path).parent_path().string(), *c.parent) << c.path;
    }
  }
  // A separator is added only where the first part lacks one, and slashes in the second part are
  // kept. An absolute second part replaces the first, so the result need not lie under it.
  EXPECT_EQ(system::join_path("C:\\a", "b/c"), "C:\\a\\b/c");
  EXPECT_EQ(system::join_path("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(system::join_path("C:\\a", "D:\\b"), "D:\\b");

  const std::string root =
      system::join_path(system::to_utf8(std::filesystem::temp_directory_path().wstring()), "corvanel-files-\xC3\xBC");
  // Clears what a run that stopped at a failed assertion left behind; removing a missing folder is
  // no error. It also means make_folders has several levels to create in one call.
  std::filesystem::remove_all(system::to_wide(root));
  const std::string folder = root + "\\\xE2\x82\xAC\\b";
  ASSERT_TRUE(system::make_folders(folder).ok());
  EXPECT_TRUE(system::is_folder(folder));
  EXPECT_TRUE(std::filesystem::is_directory(system::to_wide(folder)));
  const std::string file = folder + "\\\xC3\xA9.bin";
  // Binary mode keeps \r\n as two bytes, and the explicit length of 6 keeps the text from ending
  // at the zero byte after 4. The temporary stream closes at the end of the statement, so the
  // bytes are written before the size is read.
  std::ofstream(std::filesystem::path(system::to_wide(file)), std::ios::binary) << std::string("a\r\nb\0c", 6);
  EXPECT_TRUE(system::path_exists(file));
  EXPECT_FALSE(system::is_folder(file));
  const auto size = system::file_size(file);
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(*size, 6u);
  const auto bytes = system::read_file(file);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), std::string("a\r\nb\0c", 6));
  EXPECT_FALSE(system::read_file(folder + "\\missing").ok());
  // A folder cannot be made beneath an ordinary file, so this must be reported as a failure.
  EXPECT_FALSE(system::make_folders(file + "\\inner").ok());
  std::filesystem::remove_all(system::to_wide(root));
}

}  // namespace
}  // namespace corvanel::window
