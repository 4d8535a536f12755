// The local page shown in place of a page that kept failing: the web view's
// browser process went again and again, and the host stopped making it again
// by itself. It says that the page stopped working and offers to try again;
// the page it stands in for reaches it as a query parameter, which it shows
// as text only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "window/webview_options.h"

namespace corvanel::content {

// The page's address at the local origin for the page that stopped working:
// stopped.html?url=<that page's address>.
std::optional<std::string> stopped_page_url(std::string_view page_url, bool https_scheme);

// Whether a main document at that address (in the form the engine loads)
// would be the stopped page.
bool is_stopped_page(std::string_view url, bool https_scheme);

// Makes the stopped page, for the page at page_url, the first page of the
// web view about to be made. The page loads again whatever address its query
// names, so as a main document it is let in only at the address made here.
void show_stopped_page(window::WebViewOptions& options, std::string_view page_url);

}  // namespace corvanel::content
