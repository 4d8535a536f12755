#include "content/application_url.h"

#include "common/url.h"
#include "content/bridge_scheme.h"

namespace corvanel::content {

Result<std::string> application_url(std::string_view path, bool https_scheme) {
  const std::string root =
      std::string(https_scheme ? "https" : "http") + "://" + std::string(bridge_scheme_name) + ".localhost/";
  if (path == "index.html") return root;
  auto base = parse_url(root);
  if (!base) return std::move(base).error();
  auto joined = parse_url(path, &*base);
  if (!joined) return std::move(joined).error();
  return joined->href();
}

}  // namespace corvanel::content
