// Parsing with a memory of the last few texts. A page sends the same origin
// or address with every call, so the bridge parses each of them once per
// thread rather than once per call. The results are those of parse_url,
// shared rather than copied: a request keeps its page's address.
#pragma once

#include <memory>
#include <string_view>

#include "common/result.h"
#include "common/url.h"

namespace corvanel {

Result<std::shared_ptr<const Url>> parse_url_remembered(std::string_view text);

}  // namespace corvanel
