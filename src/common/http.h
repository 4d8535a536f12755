// The HTTP request and response that custom-scheme handlers see, whatever
// backend delivered the request.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanel::http {

using Bytes = std::vector<std::uint8_t>;

// Header names compare case-insensitively; order and duplicates are kept as
// they arrived.
class HeaderMap {
 public:
  void append(std::string name, std::string value);
  // Replaces every header of that name with one entry (appended at the end
  // when there was none).
  void set(std::string_view name, std::string value);
  std::optional<std::string_view> get(std::string_view name) const;
  // Room for that many headers in all, so that building a response's
  // headers one by one allocates once.
  void reserve(std::size_t count) { entries_.reserve(count); }
  bool contains(std::string_view name) const { return get(name).has_value(); }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

bool names_equal(std::string_view a, std::string_view b);

struct Request {
  std::string method;
  std::string uri;  // in custom-scheme form: "bridge://localhost/index.html"
  HeaderMap headers;
  Bytes body;
};

struct Response {
  std::uint16_t status = 200;
  HeaderMap headers;
  Bytes body;
};

// Hands a response back to whoever is holding the request. Callable once, from
// any thread; a responder dropped unanswered sends nothing.
using Responder = std::function<void(Response)>;

// The standard reason phrase of a status, "OK" when the status has none.
std::string_view reason_phrase(std::uint16_t status);

Bytes to_bytes(std::string_view text);

}  // namespace corvanel::http
