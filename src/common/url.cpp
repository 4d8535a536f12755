// What a parsed URL says of itself: its parts, its serialized form and its
// origin. Parsing is in url_parser.cpp.
#include "common/url.h"

namespace corvanel {

bool Url::is_special() const {
  // Asked for at each character while a URL is parsed: told by the length
  // first.
  switch (scheme.size()) {
    case 2: return scheme == "ws";
    case 3: return scheme == "wss" || scheme == "ftp";
    case 4: return scheme == "http" || scheme == "file";
    case 5: return scheme == "https";
    default: return false;
  }
}

bool Url::has_opaque_path() const { return !host && !path.starts_with('/'); }

std::string Url::host_name() const {
  if (!host) return {};
  if (host->size() >= 2 && host->front() == '[' && host->back() == ']') return host->substr(1, host->size() - 2);
  return *host;
}

std::optional<std::uint16_t> Url::port_or_default() const {
  if (port) return port;
  return default_port(scheme);
}

std::string Url::href() const {
  std::string out = scheme;
  out.push_back(':');
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out.push_back(':');
        out += password;
      }
      out.push_back('@');
    }
    out += *host;
    if (port) {
      out.push_back(':');
      out += std::to_string(*port);
    }
  } else if (path.starts_with("//")) {
    // Without the "/." the first empty segment would read back as a host.
    out += "/.";
  }
  out += path;
  if (query) {
    out.push_back('?');
    out += *query;
  }
  if (fragment) {
    out.push_back('#');
    out += *fragment;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    auto inner = parse_url(path);
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
    std::string out = scheme + "://" + host.value_or("");
    if (port) {
      out.push_back(':');
      out += std::to_string(*port);
    }
    return out;
  }
  return "null";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace corvanel
