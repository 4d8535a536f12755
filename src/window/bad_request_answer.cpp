/*
 * Builds a 400 response from the configured headers of the scheme that the URL matches, plus the
 * reason text.
 */
#include "window/bad_request_answer.h"

#include "window/custom_scheme_url.h"

namespace corvanel::window {

http::Response bad_request_answer(const WebViewOptions* options, std::string_view url, std::string_view reason) {
  http::Response response;
  response.status = 400;
  if (options != nullptr) {
    if (auto scheme = custom_scheme_of(url, scheme_names(*options), options->https_scheme)) {
      if (auto found = options->custom_scheme_headers.find(*scheme); found != options->custom_scheme_headers.end()) {
        response.headers = found->second;
      }
    }
  }
  // Has to follow the copy above, whose assignment replaces the whole header set.
  response.headers.set("Content-Type", "text/plain");
  response.body = http::to_bytes(reason);
  return response;
}

}  // namespace corvanel::window
