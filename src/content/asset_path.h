// From a request URI of the local content scheme to the asset path and key.
//
// The path is what messages and the MIME type use ("assets/app.js",
// "index.html"); the key is how the asset table names a file
// ("/assets/app.js").
#pragma once

#include <string>
#include <string_view>

namespace corvanel::content {

// The URI prefix of the local origin as the scheme handler receives it.
inline constexpr std::string_view local_uri_prefix = "bridge://localhost";

// The request path of a URI in custom-scheme form: what follows the local
// prefix once query and fragment are cut off. A URI outside the local origin
// has the empty path, which serves the index page.
std::string_view request_path(std::string_view uri);

// The asset path of a request path: without one trailing "/", percent-decoded
// (invalid UTF-8 becomes U+FFFD), "index.html" when empty, otherwise without
// its leading "/".
std::string asset_path(std::string_view request_path);

// The table key of a path read as a Windows path: "/" and "\" both separate,
// empty and "." segments vanish, ".." stays as it is (nothing is resolved,
// and no key of the table holds one), and the key always begins with "/".
std::string asset_key(std::string_view path);

}  // namespace corvanel::content
