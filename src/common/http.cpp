#include "common/http.h"

#include <algorithm>

namespace corvanel::http {

bool names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Pages and engines mostly write a name as it is spelled where it is
  // looked up.
  if (a == b) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i];
    const char y = b[i];
    // Most bytes are equal as they are; only letters differ by case.
    if (x == y) continue;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(x) != lower(y)) return false;
  }
  return true;
}

namespace {

// Room for the headers of most messages: a text that starts inside a string
// would grow three times over a handful of headers.
constexpr std::size_t first_text_room = 256;

}  // namespace

void HeaderMap::append(std::string_view name, std::string_view value) {
  const std::size_t needed = text_.size() + name.size() + value.size();
  if (needed > text_.capacity()) text_.reserve(std::max({needed, first_text_room, 2 * text_.capacity()}));
  const auto at = static_cast<std::uint32_t>(text_.size());
  text_.append(name).append(value);
  spans_.push_back({at, static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(at + name.size()),
                    static_cast<std::uint32_t>(value.size())});
}

void HeaderMap::set(std::string_view name, std::string_view value) {
  // The text of the headers replaced stays behind, unseen: a map is set a
  // few times at most before it is sent.
  std::erase_if(spans_, [&](const Span& span) {
    return names_equal(std::string_view(text_).substr(span.name_at, span.name_size), name);
  });
  append(name, value);
}

std::optional<std::string_view> HeaderMap::get(std::string_view name) const {
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const auto [key, value] = entry(i);
    if (names_equal(key, name)) return value;
  }
  return std::nullopt;
}

std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "OK";
  }
}

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace corvanel::http
