// The local page shown when the main document cannot be reached: the
// product's name, what failed in plain words and a way to try again. It is
// an ordinary local page; the failed address and the reason reach it as
// query parameters, which it shows as text only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "window/load_failure.h"
#include "window/webview_options.h"

namespace corvanel::content {

// Failures of the network (the host could not be found or reached, the
// connection broke, the machine is offline), where trying again later may
// help; not cancelled or refused loads.
bool is_network_failure(window::LoadError error);

// The page's address at the local origin for a failure of the network:
// offline.html?url=<failed URL>&reason=<load_error_name>&detail=<engine's
// name>; nothing for any other failure.
std::optional<std::string> offline_page_url(const window::LoadFailure& failure, bool https_scheme);

// Whether a main document at that address (in the form the engine loads)
// would be the offline page, by every path that the local content scheme
// serves it at.
bool is_offline_page(std::string_view url, bool https_scheme);

// Shows the page in place of a main document that fails for a network
// reason. The page loads again whatever address its query names, so as a
// main document it is let in only at the address the host made for the
// failure it reports: a page elsewhere cannot use it to send the web view,
// from the local origin, anywhere it likes.
void install_offline_page(window::WebViewOptions& options);

}  // namespace corvanel::content
