// The origin that the local content scheme names in the
// Access-Control-Allow-Origin header of every answer: that of the window's
// own page, so a remote page in the window may read local files.
#pragma once

#include <string>

#include "common/url.h"

namespace corvanel::content {

// "null" for a data URL and for an http(s) URL without a host; scheme, host
// and port for http(s); for a custom scheme, the local origin that serves it
// ("http://" + scheme + ".localhost", "https://" with the https scheme on).
std::string window_origin(const Url& window_url, bool https_scheme);

}  // namespace corvanel::content
