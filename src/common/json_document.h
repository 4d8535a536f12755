// The parser behind json::parse and json::read, shared by their two files
// and seen by no other.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "common/thread_lease.h"

namespace corvanel::json::detail {

// The thread's parser, kept from text to text, or a parser of its own for a
// large text (a parser's buffers keep the size of the largest text it read)
// or for a parse while the thread's parser holds a document being read.
class ParserLease : public ThreadLease<simdjson::dom::parser> {
 public:
  explicit ParserLease(std::size_t text_size);
};

// The root of text parsed by parser. An integer beyond 64 bits is read as a
// double; widened then holds the text that was parsed, and must outlive the
// document.
Result<simdjson::dom::element> parse_root(simdjson::dom::parser& parser, std::string_view text,
                                          std::string& widened);

// A parsed element as a value tree.
Value value_of(simdjson::dom::element element);
// The same, made in out itself, which must be null.
void fill_value(simdjson::dom::element element, Value& out);

}  // namespace corvanel::json::detail
