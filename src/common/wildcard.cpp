#include "common/wildcard.h"

#include <utility>
#include <vector>

#include "common/unicode.h"

namespace corvanel {
namespace {

// One decoded character and the number of bytes it took. Bytes that do not
// form valid UTF-8 are mapped above the Unicode range, one character each, so
// they only ever match the same stray byte.
struct Decoded {
  char32_t value;
  std::size_t length;
};

Decoded decode(std::string_view text, std::size_t at) {
  std::size_t next = at;
  if (auto value = unicode::decode_utf8(text, next)) return {*value, next - at};
  return {0x110000u + static_cast<unsigned char>(text[at]), 1};
}

struct Range {
  char32_t first;
  char32_t last;
};

struct Token {
  enum class Kind { literal, any_one, any_run, set };
  Kind kind = Kind::literal;
  char32_t literal = 0;
  bool negated = false;
  std::vector<Range> ranges;

  bool matches_one(char32_t c) const {
    switch (kind) {
      case Kind::literal:
        return c == literal;
      case Kind::any_one:
        return true;
      case Kind::set: {
        bool in_set = false;
        for (const Range& r : ranges) in_set = in_set || (c >= r.first && c <= r.last);
        return in_set != negated;
      }
      case Kind::any_run:
        break;
    }
    return false;
  }
};

bool walk_tokens(const std::vector<Token>& tokens, std::string_view text) {
  // Greedy matching with one backtracking point: the last star seen. Every
  // other token takes exactly one character, so widening the last star's run
  // is the only choice left when a later token fails.
  std::size_t t = 0;  // token index
  std::size_t at = 0;  // byte offset into text
  std::size_t star_token = tokens.size();
  std::size_t star_at = 0;
  while (at < text.size()) {
    if (t < tokens.size() && tokens[t].kind == Token::Kind::any_run) {
      star_token = t++;
      star_at = at;
      continue;
    }
    const Decoded c = decode(text, at);
    if (t < tokens.size() && tokens[t].matches_one(c.value)) {
      ++t;
      at += c.length;
      continue;
    }
    if (star_token == tokens.size()) return false;
    // Let the star swallow one more character and retry what follows it.
    star_at += decode(text, star_at).length;
    at = star_at;
    t = star_token + 1;
  }
  while (t < tokens.size() && tokens[t].kind == Token::Kind::any_run) ++t;
  return t == tokens.size();
}

}  // namespace

struct WildcardPattern::Program {
  std::string text;
  // A pattern without any special character is compared byte for byte.
  bool plain = true;
  std::vector<Token> tokens;
};

Result<WildcardPattern> WildcardPattern::compile(std::string_view pattern) {
  auto program = std::make_shared<Program>();
  program->text = std::string(pattern);
  std::size_t at = 0;
  while (at < pattern.size()) {
    const Decoded d = decode(pattern, at);
    at += d.length;
    Token token;
    if (d.value == U'*') {
      token.kind = Token::Kind::any_run;
      program->plain = false;
      // Consecutive stars mean the same as one.
      if (!program->tokens.empty() && program->tokens.back().kind == Token::Kind::any_run) continue;
    } else if (d.value == U'?') {
      token.kind = Token::Kind::any_one;
      program->plain = false;
    } else if (d.value == U'[') {
      program->plain = false;
      token.kind = Token::Kind::set;
      const std::size_t start = at - 1;
      if (at < pattern.size() && pattern[at] == '!') {
        token.negated = true;
        ++at;
      }
      bool closed = false;
      bool first = true;
      while (at < pattern.size()) {
        Decoded member = decode(pattern, at);
        // A ']' right after the opening (or after '!') is a member, not the end.
        if (member.value == U']' && !first) {
          at += member.length;
          closed = true;
          break;
        }
        first = false;
        at += member.length;
        Range range{member.value, member.value};
        if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
          const Decoded last = decode(pattern, at + 1);
          at += 1 + last.length;
          range.last = last.value;
          if (range.last < range.first) {
            return make_error("invalid range in wildcard pattern at byte " + std::to_string(start) + ": " +
                              std::string(pattern));
          }
        }
        token.ranges.push_back(range);
      }
      if (!closed) {
        return make_error("unclosed bracket in wildcard pattern at byte " + std::to_string(start) + ": " +
                          std::string(pattern));
      }
    } else {
      token.literal = d.value;
    }
    program->tokens.push_back(std::move(token));
  }
  return WildcardPattern(std::move(program));
}

const std::string& WildcardPattern::text() const { return program_->text; }

WildcardPattern::WildcardPattern(std::shared_ptr<const Program> program)
    : program_(std::move(program)), plain_text_(program_->plain ? &program_->text : nullptr) {}

bool WildcardPattern::matches_tokens(std::string_view text) const { return walk_tokens(program_->tokens, text); }

}  // namespace corvanel
