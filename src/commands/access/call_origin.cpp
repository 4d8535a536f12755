#include "commands/access/call_origin.h"

namespace corvanel::commands {
namespace {

constexpr std::string_view localhost_suffix = ".localhost";

// A host that is a custom scheme's name followed by ".localhost", which host
// is known to end with. Hosts are stored serialized: a domain is the only
// form that can equal such a name (IPv4 is dotted digits, IPv6 bracketed).
bool is_custom_scheme_host(const std::string& host, const std::vector<std::string>& schemes) {
  for (const std::string& scheme : schemes) {
    if (host.size() == scheme.size() + localhost_suffix.size() && host.starts_with(scheme)) return true;
  }
  return false;
}

}  // namespace

CallOrigin classify_origin(const Url& url, const LocalOrigins& local) {
  // Every local host ends in ".localhost"; most remote pages are told by that
  // alone, before any scheme is compared.
  if (!url.host || !url.host->ends_with(localhost_suffix)) return {CallOrigin::Kind::remote, &url};
  const bool served_here = url.scheme == (local.use_https_scheme ? "https" : "http") && !url.port &&
                           url.username.empty() && url.password.empty();
  if (served_here && is_custom_scheme_host(*url.host, local.custom_schemes)) return {CallOrigin::Kind::local, nullptr};
  return {CallOrigin::Kind::remote, &url};
}

}  // namespace corvanel::commands
