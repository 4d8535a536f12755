// The engine's net error texts ("net::ERR_NAME_NOT_RESOLVED") as the SDK's
// WebErrorStatus, and HTTP statuses that make a navigation unsuccessful.
#pragma once

#include <string_view>

#include "WebView2.h"

namespace corvanel::engine_runtime {

COREWEBVIEW2_WEB_ERROR_STATUS web_error_status(std::string_view net_error);
// 0 for a status that is a success; the SDK counts 4xx and 5xx pages as
// failures.
bool http_status_fails(int status);
COREWEBVIEW2_WEB_ERROR_STATUS http_error_status(int status);

}  // namespace corvanel::engine_runtime
