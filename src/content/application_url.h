// Where a window whose address is an application path (a relative path
// inside the embedded files) loads its first page: the local origin.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace corvanel::content {

// "index.html" gives the origin's root ("http://bridge.localhost/"); any
// other path is joined to it as a relative URL. With the https scheme on,
// the origin is "https://bridge.localhost".
Result<std::string> application_url(std::string_view path, bool https_scheme);

}  // namespace corvanel::content
