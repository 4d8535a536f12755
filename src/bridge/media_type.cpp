/*
 * Parses a media type in one left-to-right pass: each take helper cuts what it read off the front
 * of the caller's view, so the next check sees only what follows. Parameters are checked for form
 * but not returned on their own; they survive only inside the full text.
 */
#include "bridge/media_type.h"

#include "bridge/text_checks.h"

namespace corvanel::bridge {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One token from the front of text; empty when there is none.
std::string_view take_token(std::string_view& text) {
  std::size_t length = 0;
  while (length < text.size() && is_header_name(text.substr(length, 1))) ++length;
  std::string_view token = text.substr(0, length);
  text.remove_prefix(length);
  return token;
}

// Moves text past the closing quote on success and leaves it untouched on failure. The content is
// not handed back.
bool take_quoted_string(std::string_view& text) {
  if (text.empty() || text.front() != '"') return false;
  std::size_t i = 1;
  while (i < text.size()) {
    if (text[i] == '\\') {
      if (i + 1 >= text.size()) return false;
      // Skips the escaped character too, so in "a\"b" the inner quote does not end the string.
      i += 2;
      continue;
    }
    if (text[i] == '"') {
      text.remove_prefix(i + 1);
      return true;
    }
    ++i;
  }
  return false;
}

}  // namespace

std::optional<MediaType> parse_media_type(std::string_view text) {
  text = trim(text);
  // Kept before the tokens are cut off, because text is empty by the time the result is built.
  const std::string_view whole = text;
  const std::string_view type = take_token(text);
  if (type.empty() || text.empty() || text.front() != '/') return std::nullopt;
  text.remove_prefix(1);
  const std::string_view subtype = take_token(text);
  if (subtype.empty()) return std::nullopt;
  while (true) {
    text = trim(text);
    if (text.empty()) break;
    // After the subtype or a parameter value only blanks, ";" or the end may follow.
    if (text.front() != ';') return std::nullopt;
    text.remove_prefix(1);
    text = trim(text);
    if (text.empty()) break;  // a trailing ";" is tolerated
    if (take_token(text).empty()) return std::nullopt;
    if (text.empty() || text.front() != '=') return std::nullopt;
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '"') {
      // A quoted value may hold ";", as in a="x;y", without starting a new parameter.
      if (!take_quoted_string(text)) return std::nullopt;
    } else if (take_token(text).empty()) {
      return std::nullopt;
    }
  }
  MediaType result;
  result.essence.reserve(type.size() + 1 + subtype.size());
  for (const char c : type) result.essence += lower(c);
  result.essence += '/';
  for (const char c : subtype) result.essence += lower(c);
  result.text = std::string(whole);
  return result;
}

}  // namespace corvanel::bridge
