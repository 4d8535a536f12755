#include "system/verbatim_path.h"

#include <array>
#include <cstddef>
#include <optional>

#include "common/unicode.h"

namespace corvanel::system {
namespace {

constexpr std::string_view verbatim_prefix = R"(\\?\)";
constexpr std::size_t max_name_units = 255;
constexpr std::size_t max_path_units = 260;  // the whole path must be shorter than 261

// UTF-16 length of valid UTF-8, or nothing for invalid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto value = unicode::decode_utf8(text, i);
    if (!value) return std::nullopt;
    units += *value >= 0x10000 ? 2 : 1;
  }
  return units;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A drive letter, a colon and the root.
bool starts_with_drive_root(std::string_view path) {
  return path.size() >= 3 && ascii_upper(path[0]) >= 'A' && ascii_upper(path[0]) <= 'Z' && path[1] == ':' &&
         path[2] == '\\';
}

std::string_view trim_dots_and_blanks(std::string_view text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

bool is_reserved_device(std::string_view stem) {
  static constexpr std::array<std::string_view, 4> plain = {"AUX", "NUL", "PRN", "CON"};
  std::string upper(stem);
  for (char& c : upper) c = ascii_upper(c);
  for (std::string_view name : plain) {
    if (upper == name) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

bool is_ordinary_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  const std::optional<std::size_t> units = utf16_length(name);
  if (!units || *units > max_name_units) return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return false;
    if (std::string_view(R"("*/:<>?\|)").find(c) != std::string_view::npos) return false;
  }
  // The stem is the name without its last extension. Older systems also take
  // everything before the first dot as the device ("NUL.tar.gz"), so both
  // readings are checked.
  const std::size_t last_dot = name.rfind('.');
  const std::string_view stem = last_dot == 0 || last_dot == std::string_view::npos ? name : name.substr(0, last_dot);
  const std::size_t first_dot = name.find('.');
  const std::string_view before_first_dot = first_dot == std::string_view::npos ? name : name.substr(0, first_dot);
  return !is_reserved_device(trim_dots_and_blanks(stem)) && !is_reserved_device(trim_dots_and_blanks(before_first_dot));
}

}  // namespace

std::string simplify_verbatim_path(std::string_view path) {
  const std::string unchanged(path);
  if (!path.starts_with(verbatim_prefix)) return unchanged;
  const std::string_view plain = path.substr(verbatim_prefix.size());
  if (!starts_with_drive_root(plain)) return unchanged;
  const std::optional<std::size_t> units = utf16_length(path);
  if (!units || *units > max_path_units) return unchanged;

  std::string_view names = plain.substr(3);
  while (!names.empty()) {
    const std::size_t separator = names.find('\\');
    const std::string_view name = names.substr(0, separator);
    if (!is_ordinary_name(name)) return unchanged;
    if (separator == std::string_view::npos) break;
    names.remove_prefix(separator + 1);
    // A trailing or doubled separator leaves an empty name: not ordinary.
    if (names.empty()) return unchanged;
  }
  return std::string(plain);
}

std::string verbatim_form(std::string_view full_path) {
  if (starts_with_drive_root(full_path)) return std::string(verbatim_prefix) + std::string(full_path);
  // "\\?\" and "\\.\" are verbatim and device paths already; anything else
  // after two separators is a server.
  const bool share =
      full_path.size() > 2 && full_path.starts_with("\\\\") && full_path[2] != '?' && full_path[2] != '.';
  if (share) return std::string(verbatim_prefix) + "UNC" + std::string(full_path.substr(1));
  return std::string(full_path);
}

}  // namespace corvanel::system
