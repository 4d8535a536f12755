/*
 * Turns a POSIX locale string into a web view locale name by cutting it at the first "." or "@"
 * and checking what remains character by character.
 */
#include "system/locale_name.h"

namespace corvanel::system {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::optional<std::string> locale_name_from_posix(std::string_view posix) {
  std::string_view name = posix.substr(0, posix.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  std::string result;
  bool after_separator = false;
  for (char c : name) {
    if (c == '_' || c == '-') {
      // Rejects a leading separator and two in a row, as in "_AT" and "de__AT".
      if (result.empty() || after_separator) return std::nullopt;
      result += '-';
      after_separator = true;
      continue;
    }
    if (!is_alnum(c)) return std::nullopt;
    result += c;
    after_separator = false;
  }
  // Catches a trailing separator, as in "de_"; front() is valid because name was not empty.
  if (after_separator || !is_alpha(result.front()) || result.size() > max_locale_name_length) return std::nullopt;
  return result;
}

}  // namespace corvanel::system
