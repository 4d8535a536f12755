// Custom schemes are served by the web view at "<word>://<name>.localhost",
// where the word is "http" or "https" (useHttpsScheme); handlers and
// configuration speak of "<name>://localhost". These convert between the two.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/webview_options.h"

namespace corvanel::window {

// The names of the custom schemes a web view serves ("bridge", "ipc").
std::vector<std::string> scheme_names(const WebViewOptions& options);

// "http" or "https".
std::string_view scheme_word(bool https_scheme);

// "http://bridge.localhost/a" -> "bridge://localhost/a" when the URL starts
// with "<word>://<name>." for the given scheme name; nullopt otherwise.
std::optional<std::string> to_custom_scheme_url(std::string_view url, std::string_view scheme_name,
                                                bool https_scheme);

// "bridge://localhost/a" -> "http://bridge.localhost/a" when the URL starts
// with "<name>://" for one of the scheme names; the URL unchanged otherwise.
std::string to_engine_url(std::string_view url, const std::vector<std::string>& scheme_names,
                          bool https_scheme);

// The scheme name whose engine host ("<name>.localhost") a URL addresses
// exactly as the web view serves it: that scheme word, no user, no port.
std::optional<std::string> custom_scheme_of(std::string_view url, const std::vector<std::string>& scheme_names,
                                            bool https_scheme);

// True when an http or https URL, canonical as the engine hands it over
// (its host in lower case), names one of these schemes' hosts in any
// form the engine would otherwise take to this machine's loopback address:
// either scheme word, any port, a user, the trailing dot of a fully
// qualified name. A web view answers or fails all of them itself, so that
// no other process can serve a page at our hosts.
bool names_scheme_host(std::string_view url, const std::vector<std::string>& scheme_names);

// The wildcard patterns (for the engine's request filters) that catch every
// form names_scheme_host tells, for one scheme name. Some catch more than
// that (a longer host that starts with ours); whoever filters asks
// names_scheme_host of each request that they catch.
std::vector<std::string> scheme_host_patterns(std::string_view scheme_name);

}  // namespace corvanel::window
