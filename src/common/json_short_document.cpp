#include "common/json_short_document.h"

#include <simdjson.h>

#include <tuple>
#include <utility>

#include "common/eight_digits.h"
#include "common/json_string_bytes.h"

namespace corvanel::json::detail {

namespace {

using Kind = ShortDocument::Kind;

// Far below the document parser's own limit, so that nothing taken here is
// too deep for it.
constexpr std::uint32_t short_depth_limit = 64;
// Every integer of this many digits fits a signed 64-bit one, which is how
// the document parser reads it.
constexpr std::ptrdiff_t integer_digit_limit = 18;

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The character a short escape stands for, or 0 for one declined here.
char short_escape(char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

}  // namespace

// One pass, its place in the text passed along and its open containers on a
// stack of its own rather than the call stack.
class ShortParser {
 public:
  ShortParser(ShortDocument& document, std::string_view text)
      : document_(document), nodes_(document.nodes_.data()), begin_(text.data()), end_(text.data() + text.size()) {}

  bool run();

 private:
  // What comes next: a value, an object member's name, or what follows a
  // value in its container.
  enum class Next : std::uint8_t { value, name, after_value };
  struct Open {
    std::uint32_t index;
    std::uint32_t count;
    bool object;
  };

  std::uint32_t push(Kind kind) {
    ShortDocument::Node& node = nodes_[count_];
    node.kind = kind;
    node.end = count_ + 1;
    return count_++;
  }

  void skip_space(const char*& at) const {
    while (at != end_ && is_space(*at)) ++at;
  }

  // A literal or a number is followed by a space, a comma, a closing bracket
  // or the end of the text.
  bool ends_scalar(const char* at) const {
    return at == end_ || is_space(*at) || *at == ',' || *at == ']' || *at == '}';
  }

  bool literal(const char*& at, std::string_view word, Kind kind, bool boolean) {
    if (end_ - at < static_cast<std::ptrdiff_t>(word.size()) || std::string_view(at, word.size()) != word) {
      return false;
    }
    at += word.size();
    if (!ends_scalar(at)) return false;
    nodes_[push(kind)].boolean = boolean;
    return true;
  }

  // Declined: a fraction or an exponent, a leading zero, -0, and more digits
  // than surely fit (the digit after the last one read is not an end).
  bool integer(const char*& at) {
    const bool negative = *at == '-';
    const char* const first = negative ? at + 1 : at;
    const char* const last = end_ - first > integer_digit_limit ? first + integer_digit_limit : end_;
    const char* digit = first;
    std::int64_t value = 0;
    // Callback ids run to ten digits: eight of them at once where they are.
    if (last - digit >= 8) {
      if (const auto eight = eight_digits(digit)) {
        value = *eight;
        digit += 8;
      }
    }
    for (; digit != last && is_digit(*digit); ++digit) value = value * 10 + (*digit - '0');
    if (digit == first || (*first == '0' && (digit - first > 1 || negative)) || !ends_scalar(digit)) return false;
    nodes_[push(Kind::integer)].integer = negative ? -value : value;
    at = digit;
    return true;
  }

  // From the opening quote to past the closing one. A string without
  // escapes stays in the source.
  bool string(const char*& at) {
    const std::uint32_t index = push(Kind::string);
    const char* const start = ++at;
    for (;;) {
      at = plain_run_end(at, end_);
      if (at == end_) return false;
      const auto c = static_cast<unsigned char>(*at);
      if (c == '"') break;
      if (c == '\\') return escaped_string(at, index, start);
      if (c < 0x20) return false;
      non_ascii_ = true;
      ++at;
    }
    ShortDocument::Node& node = nodes_[index];
    node.decoded = false;
    node.offset = static_cast<std::uint32_t>(start - begin_);
    node.length = static_cast<std::uint32_t>(at - start);
    ++at;
    return true;
  }

  // The rest of a string from its first backslash, decoded.
  bool escaped_string(const char*& at, std::uint32_t index, const char* start) {
    std::string& out = document_.decoded_;
    const std::size_t offset = out.size();
    out.append(start, at);
    for (;;) {
      const auto c = static_cast<unsigned char>(*at);
      if (c == '"') break;
      if (c == '\\') {
        if (end_ - at < 2) return false;
        const char escaped = short_escape(at[1]);
        if (escaped == 0) return false;
        out += escaped;
        at += 2;
      } else {
        if (c < 0x20) return false;
        non_ascii_ = true;
        out += static_cast<char>(c);
        ++at;
      }
      const char* const plain = plain_run_end(at, end_);
      out.append(at, plain);
      at = plain;
      if (at == end_) return false;
    }
    ShortDocument::Node& node = nodes_[index];
    node.decoded = true;
    node.offset = static_cast<std::uint32_t>(offset);
    node.length = static_cast<std::uint32_t>(out.size() - offset);
    ++at;
    return true;
  }

  void close(std::uint32_t index, std::uint32_t count) {
    nodes_[index].end = count_;
    nodes_[index].count = count;
  }

  // A scalar, or the opening of a container, which goes on the stack unless
  // it closes at once.
  bool value(const char*& at, Next& next) {
    next = Next::after_value;
    switch (*at) {
      case '{':
      case '[': {
        const bool object = *at == '{';
        if (depth_ == short_depth_limit) return false;
        const std::uint32_t index = push(object ? Kind::object : Kind::array);
        ++at;
        skip_space(at);
        if (at != end_ && *at == (object ? '}' : ']')) {
          ++at;
          close(index, 0);
          return true;
        }
        open_[depth_++] = {index, 0, object};
        next = object ? Next::name : Next::value;
        return true;
      }
      case '"': return string(at);
      case 't': return literal(at, "true", Kind::boolean, true);
      case 'f': return literal(at, "false", Kind::boolean, false);
      case 'n': return literal(at, "null", Kind::null, false);
      default: return integer(at);
    }
  }

  bool name(const char*& at) {
    if (*at != '"' || !string(at)) return false;
    skip_space(at);
    if (at == end_ || *at != ':') return false;
    ++at;
    return true;
  }

  // After a value: the next item of its container, or the container's end.
  bool after_value(const char*& at, Next& next) {
    Open& open = open_[depth_ - 1];
    ++open.count;
    const char c = *at++;
    if (c == ',') {
      next = open.object ? Next::name : Next::value;
      return true;
    }
    if (c != (open.object ? '}' : ']')) return false;
    close(open.index, open.count);
    --depth_;
    return true;
  }

  ShortDocument& document_;
  ShortDocument::Node* const nodes_;
  const char* const begin_;
  const char* const end_;
  std::uint32_t count_ = 0;
  std::uint32_t depth_ = 0;
  bool non_ascii_ = false;
  Open open_[short_depth_limit];
};

bool ShortParser::run() {
  document_.decoded_.clear();
  const char* at = begin_;
  Next next = Next::value;
  do {
    // Texts that JSON.stringify wrote have no spaces between their tokens:
    // one comparison passes a token.
    if (at != end_ && static_cast<unsigned char>(*at) <= ' ') skip_space(at);
    if (at == end_) return false;
    bool read = false;
    switch (next) {
      case Next::value: read = value(at, next); break;
      case Next::name:
        read = name(at);
        next = Next::value;
        break;
      case Next::after_value: read = after_value(at, next); break;
    }
    if (!read) return false;
  } while (next != Next::after_value || depth_ != 0);
  skip_space(at);
  // Bytes beyond ASCII can only have been inside strings; the document
  // parser's own check of the whole text has the last word on them.
  return at == end_ && (!non_ascii_ || simdjson::validate_utf8(begin_, static_cast<std::size_t>(end_ - begin_)));
}

bool ShortDocument::parse(std::string_view text) {
  if (text.size() > short_text_limit) return false;
  text_ = text;
  return ShortParser(*this, text).run();
}

void ShortDocument::fill(std::uint32_t index, Value& out) const {
  const Node& node = nodes_[index];
  switch (node.kind) {
    case Kind::null: return;
    case Kind::boolean: out.emplace<bool>(node.boolean); return;
    case Kind::integer: out.emplace<Number>(Number::of(node.integer)); return;
    case Kind::string: out.emplace<std::string>(string(node)); return;
    case Kind::array: {
      Array& array = out.emplace<Array>();
      array.reserve(node.count);
      for (std::uint32_t item = index + 1; item < node.end; item = nodes_[item].end) fill(item, array.emplace_back());
      return;
    }
    case Kind::object: {
      Object& object = out.emplace<Object>();
      object.reserve(node.count);
      for (std::uint32_t name = index + 1; name < node.end; name = nodes_[name + 1].end) {
        Member& member = object.emplace_back(std::piecewise_construct, std::forward_as_tuple(string(nodes_[name])),
                                             std::forward_as_tuple());
        fill(name + 1, member.second);
      }
      return;
    }
  }
}

}  // namespace corvanel::json::detail
