// The runtime's reasons for a failed navigation (WebErrorStatus) in the
// platform's words.
#pragma once

#include <string>

#include "WebView2.h"
#include "window/load_failure.h"

namespace corvanel::window::win32 {

LoadError load_error_of(COREWEBVIEW2_WEB_ERROR_STATUS status);
// The status's name without the enumeration's prefix ("HOST_NAME_NOT_RESOLVED").
std::string load_error_detail(COREWEBVIEW2_WEB_ERROR_STATUS status);

}  // namespace corvanel::window::win32
