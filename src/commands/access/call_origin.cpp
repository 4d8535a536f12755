#include "commands/access/call_origin.h"

namespace corvanel::commands {
namespace {

constexpr std::string_view local_host = "bridge.localhost";
constexpr std::string_view localhost_suffix = ".localhost";
constexpr std::string_view http = "http";
constexpr std::string_view https = "https";

// Hosts are stored serialized: a domain is the only form that can equal a
// name ending in ".localhost" (IPv4 is dotted digits, IPv6 bracketed).
// Compared as views: their sizes first, then bytes of a size known here.
bool host_is(const Url& url, std::string_view name) { return url.host && std::string_view(*url.host) == name; }

// A host that is a custom scheme's name followed by ".localhost", which host
// is known to end with. Kept out of line: the commonest local page is told
// before it.
[[gnu::noinline]] bool is_custom_scheme_host(const std::string& host, const std::vector<std::string>& schemes) {
  for (const std::string& scheme : schemes) {
    if (host.size() == scheme.size() + localhost_suffix.size() && host.starts_with(scheme)) return true;
  }
  return false;
}

}  // namespace

CallOrigin classify_origin(const Url& url, const LocalOrigins& local) {
  // Both kinds of local host end in ".localhost"; most remote pages are told
  // by that alone, before any scheme is compared.
  if (!url.host || !url.host->ends_with(localhost_suffix)) return {CallOrigin::Kind::remote, &url};

  const std::string_view scheme = url.scheme;
  if ((scheme == http || scheme == https) && host_is(url, local_host)) {
    return {CallOrigin::Kind::local, nullptr};
  }

  if (scheme == (local.use_https_scheme ? https : http) && is_custom_scheme_host(*url.host, local.custom_schemes)) {
    return {CallOrigin::Kind::local, nullptr};
  }
  return {CallOrigin::Kind::remote, &url};
}

}  // namespace corvanel::commands
