/*
 * Reduces a page's parsed address to its origin; path and query play no part in the result.
 */
#include "content/window_origin.h"

namespace corvanel::content {

std::string window_origin(const Url& window_url, bool https_scheme) {
  const std::string& scheme = window_url.scheme;
  if (scheme == "data") return "null";
  if (scheme == "http" || scheme == "https") {
    if (!window_url.host || window_url.host->empty()) return "null";
    std::string origin = scheme + "://" + *window_url.host;
    if (window_url.port) origin += ":" + std::to_string(*window_url.port);
    return origin;
  }
  return std::string(https_scheme ? "https" : "http") + "://" + scheme + ".localhost";
}

}  // namespace corvanel::content
