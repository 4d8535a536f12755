// Host parsing for the URL parser: domains, IPv4 and IPv6 addresses for
// special schemes, opaque hosts for the others. Internal to src/common/url*.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace corvanel::url_detail {

// The serialized host: an ASCII domain in lower case, an IPv4 address in
// dotted decimal, an IPv6 address in brackets, or an opaque host with its
// non-ASCII and control bytes escaped. special is false for opaque hosts.
Result<std::string> parse_host(std::string_view input, bool special);

}  // namespace corvanel::url_detail
