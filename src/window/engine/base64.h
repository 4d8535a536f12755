// Standard Base64 (with padding), as the DevTools protocol carries bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/http.h"

namespace corvanel::window::engine {

void append_base64(std::string& out, const http::Bytes& bytes);
// Appends the decoded bytes; false (out unspecified) for malformed input.
bool append_base64_decoded(http::Bytes& out, std::string_view text);

}  // namespace corvanel::window::engine
