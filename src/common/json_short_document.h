// Short JSON texts, the messages and arguments pages send with every call,
// read in one pass by a small parser of our own. On texts this short the
// document parser's fixed cost is most of what reading one takes, and its
// code, far larger than this parser's, does not stay in the processor's
// instruction cache between one call and the next.
//
// This parser takes only the plain forms: objects, arrays, strings with the
// short escapes, integers of up to 18 digits, true, false and null. It
// declines everything else (fractions, exponents, \u escapes, deep nesting,
// and every error), and the caller then reads the text with the document
// parser, which stays the one judge of what is valid and the one source of
// error texts. What this parser takes, the document parser takes too, as the
// same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/thread_lease.h"

namespace corvanel::json::detail {

// Longer texts go straight to the document parser, which from about this
// length on takes fewer instructions for texts of many small values.
inline constexpr std::size_t short_text_limit = 256;

class ShortDocument {
 public:
  enum class Kind : std::uint8_t { null, boolean, integer, string, array, object };

  // One value. A container's items (an object's as name, value, name,
  // value, ...) follow it, and `end` is the index just past its last one.
  // Only the fields of the node's kind are meaningful.
  struct Node {
    Kind kind = Kind::null;
    bool boolean = false;
    // Whether a string's text is in decoded_ (it had escapes) rather than
    // in the source.
    bool decoded = false;
    std::uint32_t end = 0;
    std::uint32_t count = 0;  // a container's items or members
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::int64_t integer = 0;
  };

  // Room for the most values a short text can hold: each takes a byte.
  ShortDocument() : nodes_(short_text_limit) {}

  // Whether text was taken, its root then at index 0. The document refers to
  // text, which must outlive its reading; nothing of a document that
  // declined may be read.
  bool parse(std::string_view text);

  const Node& node(std::uint32_t index) const { return nodes_[index]; }
  std::string_view string(const Node& node) const {
    const std::string_view from = node.decoded ? std::string_view(decoded_) : text_;
    return from.substr(node.offset, node.length);
  }
  // The value at index as a tree, made in out itself, which must be null.
  void fill(std::uint32_t index, Value& out) const;

 private:
  friend class ShortParser;

  std::string_view text_;
  std::vector<Node> nodes_;
  std::string decoded_;
};

// The thread's short document, kept from text to text so that its lists keep
// their room, or one of its own while the thread's is being read.
using ShortDocumentLease = ThreadLease<ShortDocument>;

}  // namespace corvanel::json::detail
