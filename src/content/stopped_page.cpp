/*
 * Builds the stopped page's address, with the failed page's address as its query, and puts it into
 * a web view's options together with a guard that knows which address was made.
 */
#include "content/stopped_page.h"

#include <memory>

#include "content/application_url.h"
#include "content/failure_page.h"

namespace corvanel::content {
namespace {

constexpr std::string_view stopped_page_key = "/stopped.html";

}  // namespace

std::optional<std::string> stopped_page_url(std::string_view page_url, bool https_scheme) {
  auto page = application_url("stopped.html", https_scheme);
  if (!page) return std::nullopt;
  std::string url = std::move(*page);
  append_query_parameter(url, "url", page_url);
  return url;
}

bool is_stopped_page(std::string_view url, bool https_scheme) {
  return is_local_file(url, https_scheme, stopped_page_key);
}

void show_stopped_page(window::WebViewOptions& options, std::string_view page_url) {
  auto record = std::make_shared<MadePageAddress>();
  // The record gets the address before the move empties it. With no address, options.url stays as
  // it was, yet the guard is still installed.
  if (auto page = stopped_page_url(page_url, options.https_scheme)) {
    record->made(*page);
    options.url = std::move(*page);
  }
  guard_failure_page(options, stopped_page_key, record);
}

}  // namespace corvanel::content
