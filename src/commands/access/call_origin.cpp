#include "commands/access/call_origin.h"

namespace corvanel::commands {
namespace {

constexpr std::string_view local_host = "bridge.localhost";
constexpr std::string_view localhost_suffix = ".localhost";

// Hosts are stored serialized: a domain is the only form that can equal a
// name ending in ".localhost" (IPv4 is dotted digits, IPv6 bracketed).
bool host_is(const Url& url, std::string_view name) { return url.host && *url.host == name; }

}  // namespace

CallOrigin classify_origin(const Url& url, const LocalOrigins& local) {
  const std::string_view base_scheme = url.scheme == "https" ? "https" : "http";
  if (url.scheme == base_scheme && host_is(url, local_host)) return {CallOrigin::Kind::local, nullptr};

  const std::string_view scheme_word = local.use_https_scheme ? "https" : "http";
  if (url.scheme == scheme_word && url.host) {
    const std::string& host = *url.host;
    for (const std::string& scheme : local.custom_schemes) {
      if (host.size() == scheme.size() + localhost_suffix.size() && host.starts_with(scheme) &&
          host.ends_with(localhost_suffix)) {
        return {CallOrigin::Kind::local, nullptr};
      }
    }
  }
  return {CallOrigin::Kind::remote, &url};
}

}  // namespace corvanel::commands
