// The HTTP request and response that custom-scheme handlers see, whatever
// backend delivered the request.
#pragma once

#include <cstddef>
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
// they arrived. Names and values are kept together in one text, so that a
// message's headers take two allocations however many there are: a request
// or a response carries a handful, most too long to fit in a string itself.
class HeaderMap {
 public:
  using Entry = std::pair<std::string_view, std::string_view>;

  // The headers in order, each as views that live until the map changes.
  class Entries {
   public:
    class Iterator {
     public:
      using value_type = Entry;
      using difference_type = std::ptrdiff_t;
      Iterator() = default;
      Iterator(const HeaderMap* map, std::size_t index) : map_(map), index_(index) {}
      Entry operator*() const { return map_->entry(index_); }
      Iterator& operator++() {
        ++index_;
        return *this;
      }
      Iterator operator++(int) {
        Iterator before = *this;
        ++index_;
        return before;
      }
      friend bool operator==(const Iterator&, const Iterator&) = default;

     private:
      const HeaderMap* map_ = nullptr;
      std::size_t index_ = 0;
    };

    explicit Entries(const HeaderMap* map) : map_(map) {}
    Iterator begin() const { return {map_, 0}; }
    Iterator end() const { return {map_, size()}; }
    std::size_t size() const { return map_->spans_.size(); }
    Entry operator[](std::size_t index) const { return map_->entry(index); }

   private:
    const HeaderMap* map_;
  };

  void append(std::string_view name, std::string_view value);
  // Replaces every header of that name with one entry (appended at the end
  // when there was none).
  void set(std::string_view name, std::string_view value);
  std::optional<std::string_view> get(std::string_view name) const;
  // Room for that many headers in all, so that building a message's headers
  // one by one allocates their list once.
  void reserve(std::size_t count) { spans_.reserve(count); }
  bool contains(std::string_view name) const { return get(name).has_value(); }
  Entries entries() const { return Entries(this); }
  bool empty() const { return spans_.empty(); }

 private:
  struct Span {
    std::uint32_t name_at;
    std::uint32_t name_size;
    std::uint32_t value_at;
    std::uint32_t value_size;
  };
  Entry entry(std::size_t index) const {
    const Span& span = spans_[index];
    const std::string_view text(text_);
    return {text.substr(span.name_at, span.name_size), text.substr(span.value_at, span.value_size)};
  }

  std::string text_;
  std::vector<Span> spans_;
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
