// Path arithmetic with Windows rules, the same on every build: one backslash
// is the separator (a forward slash is read as one too, except inside a
// verbatim "\\?\" path), ";" the delimiter, and roots are drives ("C:\"),
// shares ("\\server\share\"), device and verbatim prefixes, or a lone "\".
// Pure text functions: nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace corvanel::commands::windows_path {

inline constexpr std::string_view separator = "\\";
inline constexpr std::string_view delimiter = ";";
// The longest path the system takes, in UTF-16 code units.
inline constexpr std::size_t max_length = 32767;

inline constexpr std::string_view nul_text = "path contains a NUL character";
inline constexpr std::string_view too_long_text = "path is longer than 32767 characters";

// A path's length in UTF-16 code units (the input is taken as UTF-8).
std::size_t utf16_length(std::string_view path);
// Refuses a NUL or a path longer than max_length.
Result<void> check(std::string_view path);

bool is_absolute(std::string_view path);
// Dots resolved, separators made single backslashes, a trailing separator
// kept; "." for an empty result. Verbatim paths are left as written.
Result<std::string> normalize(std::string_view path);
// The pieces joined by backslashes, then normalized; empty pieces skipped.
Result<std::string> join(const std::vector<std::string_view>& pieces);
// Pieces taken right to left until they make an absolute path, which the
// current directory completes when they do not; normalized, no trailing
// separator except at a root.
Result<std::string> resolve(const std::vector<std::string_view>& pieces, std::string_view current_directory);
// The path without its last component; the root when only the root is left,
// "." when nothing is.
Result<std::string> dirname(std::string_view path);
// The last component ("" for a bare root), without ext when it ends with ext
// and is longer than it.
Result<std::string> basename(std::string_view path, std::string_view ext = {});
// From the last dot of the last component ("" when it has none, or when the
// only dot leads the name).
Result<std::string> extname(std::string_view path);

}  // namespace corvanel::commands::windows_path
