// URLs after the WHATWG URL Standard, for the subset the host needs: special
// and non-special schemes, hosts (domains, IPv4 in all its forms, IPv6),
// ports, paths, queries, fragments and origins. Hosts that need IDNA mapping
// beyond ASCII lower-casing are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvanel {

struct Url {
  std::string scheme;                 // lower case, without ':'
  std::string username;               // percent-encoded as serialized
  std::string password;
  std::optional<std::string> host;    // serialized: IPv6 in brackets, IPv4 dotted
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  std::string path;                   // serialized path ("/a/b", or the opaque path)
  std::optional<std::string> query;   // without '?'
  std::optional<std::string> fragment;  // without '#'

  bool is_special() const;
  // An opaque path ("mailto:x", "data:,y") rather than a list of segments.
  // Parsed URLs have one exactly when they have no host and their path does
  // not begin with '/'.
  bool has_opaque_path() const;
  // The host without IPv6 brackets (what a socket or a proxy flag wants);
  // empty when there is no host.
  std::string host_name() const;
  // The port, or the scheme's default port when there is one.
  std::optional<std::uint16_t> port_or_default() const;
  // The serialized URL (the "href").
  std::string href() const;
  // The serialized origin: scheme "://" host [":" port] for http(s), ws(s)
  // and ftp; for blob, the origin of the http(s) URL it wraps; "null" for
  // every other scheme.
  std::string origin() const;

  friend bool operator==(const Url&, const Url&) = default;
};

// Parses input, relative to base when given. The error names the failure.
// Input is UTF-8; invalid sequences are read as U+FFFD.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// The default port of a special scheme, if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Failure texts of parse_url that callers may want to tell apart.
namespace url_error {
inline constexpr std::string_view relative_without_base = "relative URL without a base";
inline constexpr std::string_view idna_unsupported =
    "host needs IDNA mapping of non-ASCII characters, which is not supported";
}  // namespace url_error

}  // namespace corvanel
