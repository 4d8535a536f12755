// Reading a JSON text in place: the members and values of the parsed
// document as views, for a caller that wants a few fields of a message and
// not a value tree of all of it. A view lives until the read that gave it
// returns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/json.h"
#include "common/result.h"

namespace corvanel::json {

namespace detail {
class ShortDocument;
}  // namespace detail

class ValueView {
 public:
  bool is_null() const;
  bool is_bool() const;
  bool is_number() const;
  bool is_string() const;
  bool is_object() const;

  // Each as the value is of that kind.
  bool as_bool() const;
  Number as_number() const;
  std::string_view as_string() const;

  // The value as a tree of its own, as parse() would give it, made in out
  // itself, which must be null: no value is made beside its place and moved
  // there.
  void fill(Value& out) const;

  // Calls read(name, value) for each member of an object, in order and
  // duplicates included, until one returns an error, which is returned.
  template <typename Read>
  Result<void> for_each_member(Read&& read) const {
    return for_each_member_with(
        [](void* context, std::string_view name, const ValueView& value) {
          return (*static_cast<std::remove_reference_t<Read>*>(context))(name, value);
        },
        &read);
  }

 private:
  friend struct ViewAccess;
  using MemberReader = Result<void> (*)(void* context, std::string_view name, const ValueView& value);
  Result<void> for_each_member_with(MemberReader read, void* context) const;

  // A value of a short text (json_short_document.h), or else the document
  // parser's own handle on the value, copied bytewise.
  const detail::ShortDocument* short_document_ = nullptr;
  std::uint32_t short_index_ = 0;
  alignas(8) std::array<std::byte, 16> element_{};
};

namespace detail {
using RootReader = Result<void> (*)(void* context, const ValueView& root);
Result<void> read_with(std::string_view text, RootReader read, void* context);
}  // namespace detail

// Parses text as parse() does, with the same errors, and hands its root to
// read; returns read's result.
template <typename Read>
Result<void> read(std::string_view text, Read&& read) {
  return detail::read_with(
      text, [](void* context, const ValueView& root) { return (*static_cast<std::remove_reference_t<Read>*>(context))(root); },
      &read);
}

}  // namespace corvanel::json
