// Wildcard patterns matched against a whole text: '*' any run of characters
// (none included, '/' included), '?' one character, "[...]" one character of a
// set with ranges such as a-z, "[!...]" one character outside it; everything
// else matches itself, case-sensitively. Characters are Unicode scalar values
// decoded from UTF-8; a byte that is not part of valid UTF-8 counts as one
// character.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvanel {

class WildcardPattern {
 public:
  // Compiles once; an unterminated or empty bracket expression is an error.
  static Result<WildcardPattern> compile(std::string_view pattern);

  bool matches(std::string_view text) const {
    // Labels are mostly matched against plain patterns, on every access
    // decision: those are compared here, without a call.
    return plain_text_ != nullptr ? text == *plain_text_ : matches_tokens(text);
  }
  const std::string& text() const;

 private:
  struct Program;
  explicit WildcardPattern(std::shared_ptr<const Program> program);
  bool matches_tokens(std::string_view text) const;

  // Shared and immutable: copies of a compiled pattern cost one reference.
  std::shared_ptr<const Program> program_;
  // The program's own text when the pattern has no special character.
  const std::string* plain_text_ = nullptr;
};

}  // namespace corvanel
