// The engine's reasons for a failed request (the Fetch domain's ErrorReason,
// as a response-stage pause carries it) in the platform's words.
#pragma once

#include <string>
#include <string_view>

#include "window/load_failure.h"

namespace corvanel::window::engine {

// The engine folds certificate and TLS failures, among others, into
// "Failed": they count as a failed connection.
LoadError load_error_of(std::string_view reason);
// The engine's own name of the error ("net::ERR_NAME_NOT_RESOLVED"), or
// the reason itself when it has none.
std::string load_error_detail(std::string_view reason);

}  // namespace corvanel::window::engine
