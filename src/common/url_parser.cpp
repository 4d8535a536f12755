// The URL parser: the standard's state machine, one byte at a time, over
// input that preprocess() has cleaned. Hosts are parsed in url_host.cpp, and
// the parsed URL serializes itself (url.cpp).
#include "common/url.h"

#include <algorithm>
#include <vector>

#include "common/percent_encoding.h"
#include "common/url_host.h"
#include "common/utf8_lossy.h"

namespace corvanel {
namespace {

using url_detail::parse_host;

// Lies outside the byte range 0 to 255, so a NUL byte in the input is not taken for the end.
constexpr int eof = -1;
// Compared as a view: its size first, where a string literal would be
// measured each time.
constexpr std::string_view file_scheme = "file";

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Folds ASCII letters only. The sizes must be compared first, because std::equal reads as many
// characters from b as a holds.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return to_lower(x) == to_lower(y); });
}

// Accepts the "C|" spelling as well. The path state rewrites it to "C:" when it is the first
// segment of a file URL.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
// The letter must stand alone as a segment: "C:/x" and "C:" qualify, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// "%2e" stands for '.' here, so that escaping cannot smuggle a dot segment past
// the normalization.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// The cast matters where char is signed: bytes from 0x80 up would be negative and get trimmed.
bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Input as the parser reads it: outer C0 controls and spaces trimmed, invalid
// UTF-8 replaced so that what gets escaped is always well-formed, then tabs
// and newlines anywhere dropped (after decoding, so a tab inside a sequence
// breaks it as it would in text).
std::string preprocess(std::string_view input) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  std::string out = decode_utf8_lossy(input);
  std::erase_if(out, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  return out;
}

// The URL while it is being parsed: the path as a list of segments (or an
// opaque path), turned into Url::path at the end.
struct PartialUrl {
  // While parsing, url.path is written directly only for an opaque path. Otherwise the path lives
  // in segments, and finish() overwrites url.path from them.
  Url url;
  std::vector<std::string> segments;
  bool opaque_path = false;

  bool special() const { return url.is_special(); }

  void shorten_path() {
    // A file URL keeps its drive: ".." in "C:/.." must not climb above "C:". With no segments
    // left, ".." simply has no effect.
    if (url.scheme == file_scheme && segments.size() == 1 && is_normalized_windows_drive_letter(segments[0])) return;
    if (!segments.empty()) segments.pop_back();
  }

  // Callable only on an rvalue, since it moves the URL out. No segments give an empty path, while
  // one empty segment gives "/".
  Url finish() && {
    if (!opaque_path) {
      url.path.clear();
      for (const auto& segment : segments) {
        url.path.push_back('/');
        url.path += segment;
      }
    }
    return std::move(url);
  }
};

// The inverse of PartialUrl::finish: "/a/b/" gives "a", "b" and "", so the trailing slash survives
// the round trip. An opaque path has no segments to inherit.
std::vector<std::string> path_segments(const Url& url) {
  std::vector<std::string> segments;
  if (url.has_opaque_path() || url.path.empty()) return segments;
  std::string_view rest(url.path);
  rest.remove_prefix(1);
  while (true) {
    auto slash = rest.find('/');
    segments.emplace_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return segments;
}

// Each state handles the byte at the pointer, or eof, and names the state for the next one. Where
// a state only recognizes that another should handle the byte, it steps the pointer back so that
// the same byte is seen again.
enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Good for one run, which moves the result out of b_. The base is borrowed, may be null and must
// outlive the run.
class Parser {
 public:
  Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  Result<Url> run();

 private:
  // Signed, since the pointer can be -1 for a moment. The cast to unsigned char keeps high bytes
  // from turning negative and matching eof.
  int at(std::ptrdiff_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= input_.size()) return eof;
    return static_cast<unsigned char>(input_[static_cast<std::size_t>(i)]);
  }
  // What follows the current byte.
  std::string_view remaining() const {
    // At eof this is one past the input's size, where substr would throw, hence the check.
    auto next = static_cast<std::size_t>(pointer_ + 1);
    return next <= input_.size() ? std::string_view(input_).substr(next) : std::string_view();
  }
  std::string_view from_pointer() const {
    auto here = static_cast<std::size_t>(pointer_);
    return here <= input_.size() ? std::string_view(input_).substr(here) : std::string_view();
  }
  // The scheme is asked about only for a backslash: these are asked of
  // nearly every character.
  bool is_slash(int c) const { return c == '/' || (c == '\\' && b_.special()); }
  bool ends_host(int c) const { return c == eof || c == '/' || c == '?' || c == '#' || (c == '\\' && b_.special()); }
  // Where the run of bytes from the current one on ends: at the first that
  // stops, or at the input's end. States that only gather bytes take a run
  // at once and leave the pointer on its last byte.
  template <typename Stops>
  std::size_t run_end(Stops stops) const {
    // The current byte must not be one that stops. An empty run would make take_run step back onto
    // the same byte, and the loop would never advance.
    auto end = static_cast<std::size_t>(pointer_);
    while (end < input_.size() && !stops(static_cast<unsigned char>(input_[end]))) ++end;
    return end;
  }
  std::string_view take_run(std::size_t end) {
    const auto start = static_cast<std::size_t>(pointer_);
    // Ends one short because the loop in run() increments the pointer. The returned view stays
    // valid, as input_ is not changed during the run.
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    return std::string_view(input_).substr(start, end - start);
  }
  // A step_back of 1 cancels the loop's increment, so the new state sees the current byte again.
  void go(State state, std::ptrdiff_t step_back = 0) {
    state_ = state;
    pointer_ -= step_back;
  }
  // Needs a base. The relative states that call this are entered only after base_ has been
  // checked.
  void copy_authority_from_base() {
    b_.url.username = base_->username;
    b_.url.password = base_->password;
    b_.url.host = base_->host;
    b_.url.port = base_->port;
  }

  std::string input_;
  const Url* base_;
  PartialUrl b_;
  State state_ = State::scheme_start;
  std::ptrdiff_t pointer_ = 0;
  // Raw or escaped text gathered for the current part. States empty it before handing on, except
  // where file_host passes a drive letter to the path state.
  std::string buffer_;
  bool at_sign_seen_ = false;
  // While set, a colon belongs to an IPv6 address and does not start the port.
  bool inside_brackets_ = false;
  // Stays set across later '@' signs, so text after the first colon keeps going to the password.
  bool password_token_seen_ = false;
};

Error missing_host() { return make_error("missing host"); }

Result<Url> Parser::run() {
  const auto length = static_cast<std::ptrdiff_t>(input_.size());
  // Runs one step past the last byte, so that the states see eof and can finish what they have
  // gathered.
  for (; pointer_ <= length; ++pointer_) {
    const int c = at(pointer_);
    switch (state_) {
      case State::scheme_start:
        if (is_alpha(c)) {
          buffer_.push_back(to_lower(static_cast<char>(c)));
          go(State::scheme);
        } else {
          go(State::no_scheme, 1);
        }
        break;

      case State::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(to_lower(static_cast<char>(c)));
        } else if (c == ':') {
          b_.url.scheme = std::move(buffer_);
          // A moved-from string has an unspecified value, so it is cleared before reuse.
          buffer_.clear();
          if (b_.url.scheme == file_scheme) {
            go(State::file);
          } else if (b_.special() && base_ && base_->scheme == b_.url.scheme) {
            go(State::special_relative_or_authority);
          } else if (b_.special()) {
            go(State::special_authority_slashes);
          } else if (remaining().starts_with('/')) {
            go(State::path_or_authority);
            // Skips the slash just seen by remaining(), so path_or_authority starts on the byte
            // after it.
            ++pointer_;
          } else {
            // Without a slash after the scheme, as in "mailto:x", the path is one opaque string
            // without segments.
            b_.opaque_path = true;
            go(State::opaque_path);
          }
        } else {
          buffer_.clear();
          go(State::no_scheme);
          // The text was no scheme after all, as with "a/b", so reading restarts. The loop's
          // increment brings the pointer to 0.
          pointer_ = -1;
        }
        break;

      case State::no_scheme:
        // A base with an opaque path has no segments to resolve against, so only a fragment can be
        // applied to it.
        if (!base_ || (base_->has_opaque_path() && c != '#')) {
          return make_error(std::string(url_error::relative_without_base));
        }
        if (base_->has_opaque_path()) {
          b_.url.scheme = base_->scheme;
          b_.url.path = base_->path;
          b_.opaque_path = true;
          b_.url.query = base_->query;
          b_.url.fragment = "";
          go(State::fragment);
        } else if (base_->scheme != file_scheme) {
          go(State::relative, 1);
        } else {
          go(State::file, 1);
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && remaining().starts_with('/')) {
          go(State::special_authority_ignore_slashes);
          ++pointer_;
        } else {
          go(State::relative, 1);
        }
        break;

      case State::path_or_authority:
        // One slash was already skipped. A second starts an authority, and anything else belongs
        // to a path, so "foo:/bar" has no host.
        if (c == '/') go(State::authority);
        else go(State::path, 1);
        break;

      case State::relative:
        // Set before shorten_path and is_slash are used, since both depend on the scheme.
        b_.url.scheme = base_->scheme;
        if (is_slash(c)) {
          go(State::relative_slash);
        } else {
          // Starts from everything the base has but its fragment, then replaces what the input
          // overrides. Empty input therefore gives the base without its fragment, and "?x" keeps
          // the path.
          copy_authority_from_base();
          b_.segments = path_segments(*base_);
          b_.url.query = base_->query;
          if (c == '?') {
            b_.url.query = "";
            go(State::query);
          } else if (c == '#') {
            b_.url.fragment = "";
            go(State::fragment);
          } else if (c != eof) {
            b_.url.query.reset();
            // Drops the base's last segment, so "c" against "/a/b" gives "/a/c".
            b_.shorten_path();
            go(State::path, 1);
          }
        }
        break;

      case State::relative_slash:
        if (b_.special() && (c == '/' || c == '\\')) {
          go(State::special_authority_ignore_slashes);
        } else if (c == '/') {
          go(State::authority);
        } else {
          // One slash keeps the base's authority but none of its path, so no segments are copied.
          copy_authority_from_base();
          go(State::path, 1);
        }
        break;

      case State::special_authority_slashes:
        if (c == '/' && remaining().starts_with('/')) {
          go(State::special_authority_ignore_slashes);
          ++pointer_;
        } else {
          // The two slashes are optional for special schemes: "https:host" reaches the authority
          // as well.
          go(State::special_authority_ignore_slashes, 1);
        }
        break;

      case State::special_authority_ignore_slashes:
        // Skips any number of slashes and backslashes. The first other byte, or eof, is handed to
        // the authority state.
        if (c != '/' && c != '\\') go(State::authority, 1);
        break;

      case State::authority:
        if (c == '@') {
          // The previous '@' turned out to be part of the credentials, so it is put back in
          // escaped form. "a@b@h" gives the user name "a%40b" and the host "h".
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (char byte : buffer_) {
            // Only the first colon separates name from password. Later ones are part of the
            // password.
            if (byte == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            percent_encode_byte_to(password_token_seen_ ? b_.url.password : b_.url.username,
                                   static_cast<unsigned char>(byte), PercentEncodeSet::userinfo);
          }
          buffer_.clear();
        } else if (ends_host(c)) {
          // Credentials with nothing after the '@' are an error for every scheme.
          if (at_sign_seen_ && buffer_.empty()) return missing_host();
          // The gathered bytes were the host and not credentials, so the pointer returns to their
          // start, with one more step for the loop's increment. This works because the buffer
          // holds them unescaped, byte for byte as in the input.
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          go(State::host);
        } else {
          buffer_ += take_run(run_end([&](int b) { return b == '@' || ends_host(b); }));
        }
        break;

      case State::host:
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return missing_host();
          auto host = parse_host(buffer_, b_.special());
          if (!host) return std::move(host).error();
          b_.url.host = std::move(*host);
          buffer_.clear();
          go(State::port);
        } else if (ends_host(c)) {
          // Leaves the ending byte for path_start to handle.
          --pointer_;
          if (b_.special() && buffer_.empty()) return missing_host();
          auto host = parse_host(buffer_, b_.special());
          if (!host) return std::move(host).error();
          b_.url.host = std::move(*host);
          buffer_.clear();
          go(State::path_start);
        } else {
          // The test also tracks brackets, so it relies on run_end asking once per byte and in
          // order. It returns before changing the flag for the byte that stops the run.
          buffer_ += take_run(run_end([&](int b) {
            if ((b == ':' && !inside_brackets_) || ends_host(b)) return true;
            if (b == '[') inside_brackets_ = true;
            if (b == ']') inside_brackets_ = false;
            return false;
          }));
        }
        break;

      case State::port:
        if (is_digit(c)) {
          buffer_.push_back(static_cast<char>(c));
        } else if (ends_host(c)) {
          if (!buffer_.empty()) {
            // Leading zeros are allowed, so only the value limits the length.
            std::uint32_t port = 0;
            for (char digit : buffer_) {
              port = port * 10 + static_cast<std::uint32_t>(digit - '0');
              // Checked after each digit, so the sum cannot overflow however long the text is.
              if (port > 65535) return make_error("port out of range: " + buffer_);
            }
            auto value = static_cast<std::uint16_t>(port);
            if (default_port(b_.url.scheme) == value) b_.url.port.reset();
            else b_.url.port = value;
            buffer_.clear();
          }
          go(State::path_start, 1);
        } else {
          return make_error("invalid port: " + buffer_ + static_cast<char>(c));
        }
        break;

      case State::file:
        // Set here as well because no_scheme comes here without having read a scheme.
        b_.url.scheme = "file";
        b_.url.host = "";
        if (c == '/' || c == '\\') {
          go(State::file_slash);
        } else if (base_ && base_->scheme == file_scheme) {
          b_.url.host = base_->host;
          b_.segments = path_segments(*base_);
          b_.url.query = base_->query;
          if (c == '?') {
            b_.url.query = "";
            go(State::query);
          } else if (c == '#') {
            b_.url.fragment = "";
            go(State::fragment);
          } else if (c != eof) {
            b_.url.query.reset();
            // A drive letter in the input replaces the base's whole path: "file:C:/x" takes
            // nothing from it. Otherwise only the last segment goes.
            if (!starts_with_windows_drive_letter(from_pointer())) b_.shorten_path();
            else b_.segments.clear();
            go(State::path, 1);
          }
        } else {
          go(State::path, 1);
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          go(State::file_host);
        } else {
          if (base_ && base_->scheme == file_scheme) {
            b_.url.host = base_->host;
            auto base_segments = path_segments(*base_);
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_segments.empty() &&
                is_normalized_windows_drive_letter(base_segments[0])) {
              b_.segments.push_back(base_segments[0]);
            }
          }
          go(State::path, 1);
        }
        break;

      case State::file_host:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer_)) {
            // "file://C:/x" names a drive, not a host: the buffer becomes the
            // first path segment.
            go(State::path);
          } else if (buffer_.empty()) {
            b_.url.host = "";
            go(State::path_start);
          } else {
            auto host = parse_host(buffer_, true);
            if (!host) return std::move(host).error();
            // "localhost" and an empty host mean the same for a file URL, so both are stored as
            // empty.
            if (*host == "localhost") host->clear();
            b_.url.host = std::move(*host);
            buffer_.clear();
            go(State::path_start);
          }
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        break;

      case State::path_start:
        if (b_.special()) {
          go(State::path, (c == '/' || c == '\\') ? 0 : 1);
        } else if (c == '?') {
          b_.url.query = "";
          go(State::query);
        } else if (c == '#') {
          b_.url.fragment = "";
          go(State::fragment);
        } else if (c != eof) {
          go(State::path, c == '/' ? 0 : 1);
        }
        break;

      case State::path:
        if (c == eof || is_slash(c) || c == '?' || c == '#') {
          const bool slash = is_slash(c);
          if (is_double_dot(buffer_)) {
            b_.shorten_path();
            // A dot segment at the end still names a directory, so an empty segment keeps the
            // slash: "/a/b/.." gives "/a/". When a slash follows, the next segment provides it.
            if (!slash) b_.segments.emplace_back();
          } else if (is_single_dot(buffer_)) {
            if (!slash) b_.segments.emplace_back();
          } else {
            // Stored with a colon so that shorten_path recognizes the drive and keeps it. Only the
            // first segment can be one.
            if (b_.url.scheme == file_scheme && b_.segments.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
            b_.segments.push_back(std::move(buffer_));
          }
          buffer_.clear();
          if (c == '?') {
            b_.url.query = "";
            go(State::query);
          } else if (c == '#') {
            b_.url.fragment = "";
            go(State::fragment);
          }
        } else {
          // Takes the rest of the segment in one step. The dot and drive letter tests above see
          // the text after this escaping.
          percent_encode_to(buffer_, take_run(run_end([&](int b) { return b == '?' || b == '#' || is_slash(b); })),
                            PercentEncodeSet::path);
        }
        break;

      case State::opaque_path:
        if (c == '?') {
          b_.url.query = "";
          go(State::query);
        } else if (c == '#') {
          b_.url.fragment = "";
          go(State::fragment);
        } else if (c == ' ') {
          // A space right before the query or fragment is escaped, so that the
          // path keeps it when those are later removed.
          auto next = remaining();
          b_.url.path += (next.starts_with('?') || next.starts_with('#')) ? "%20" : " ";
        } else if (c != eof) {
          // No dot segments are resolved in an opaque path.
          percent_encode_byte_to(b_.url.path, static_cast<unsigned char>(c), PercentEncodeSet::c0_control);
        }
        break;

      case State::query:
        if (c == '#' || c == eof) {
          // Escaped in one go at the end, with a set that depends on the scheme. The query must
          // already hold a value, so every move to this state from a '?' first sets it to "".
          percent_encode_to(*b_.url.query, buffer_,
                            b_.special() ? PercentEncodeSet::special_query : PercentEncodeSet::query);
          buffer_.clear();
          if (c == '#') {
            b_.url.fragment = "";
            go(State::fragment);
          }
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        break;

      case State::fragment:
        if (c != eof) {
          // Runs to the end of the input, so a further '#' is ordinary text. As with the query,
          // the fragment is set to "" before this state is entered.
          percent_encode_byte_to(*b_.url.fragment, static_cast<unsigned char>(c), PercentEncodeSet::fragment);
        }
        break;
    }
  }
  // Errors return from inside the loop, so coming here means the whole input was accepted.
  return std::move(b_).finish();
}

}  // namespace

// A null base means that relative input fails in no_scheme. The parser owns the cleaned text, so
// the result does not depend on input staying alive.
Result<Url> parse_url(std::string_view input, const Url* base) {
  return Parser(preprocess(input), base).run();
}

}  // namespace corvanel
