#include "content/application_url.h"

#include "common/url.h"
#include "content/asset_scheme.h"

namespace corvanel::content {

Result<std::string> application_url(std::string_view path, bool https_scheme) {
  const std::string host = std::string(bridge_scheme_name) + ".localhost";
  const std::string root = std::string(https_scheme ? "https" : "http") + "://" + host + "/";
  if (path == "index.html") return root;
  auto base = parse_url(root);
  if (!base) return std::move(base).error();
  auto joined = parse_url(path, &*base);
  // A path such as "//elsewhere/x" would join to another host: an
  // application path never leaves the local origin.
  if (!joined || joined->scheme != base->scheme || joined->host != base->host || joined->port != base->port ||
      !joined->username.empty() || !joined->password.empty()) {
    return make_error("invalid application path `" + std::string(path) + "`");
  }
  return joined->href();
}

}  // namespace corvanel::content
