/*
 * Sends a web view to the local offline page when its main document fails for a network reason.
 * The load-failure hook builds the page's address from the failure and records it, and the
 * navigation guard admits the page only at that recorded address. Both hooks share one record.
 */
#include "content/offline_page.h"

#include <memory>

#include "content/application_url.h"
#include "content/failure_page.h"

namespace corvanel::content {
namespace {

constexpr std::string_view offline_page_key = "/offline.html";

}  // namespace

bool is_network_failure(window::LoadError error) {
  using window::LoadError;
  switch (error) {
    case LoadError::name_not_resolved:
    case LoadError::connection_refused:
    case LoadError::connection_reset:
    case LoadError::connection_failed:
    case LoadError::tls:
    case LoadError::timed_out:
    case LoadError::offline: return true;
    case LoadError::aborted:
    case LoadError::blocked:
    case LoadError::other: return false;
  }
  return false;
}

// Without a value the failure gets no offline page: that is so for errors such as an aborted load.
std::optional<std::string> offline_page_url(const window::LoadFailure& failure, bool https_scheme) {
  if (!is_network_failure(failure.error)) return std::nullopt;
  auto page = application_url("offline.html", https_scheme);
  if (!page) return std::nullopt;
  std::string url = std::move(*page);
  append_query_parameter(url, "url", failure.url);
  append_query_parameter(url, "reason", window::load_error_name(failure.error));
  append_query_parameter(url, "detail", failure.detail);
  return url;
}

bool is_offline_page(std::string_view url, bool https_scheme) {
  return is_local_file(url, https_scheme, offline_page_key);
}

void install_offline_page(window::WebViewOptions& options) {
  auto record = std::make_shared<MadePageAddress>();
  const bool https = options.https_scheme;
  options.load_failure_hook = [https, record](const window::LoadFailure& failure) {
    auto page = offline_page_url(failure, https);
    // Recorded before the address is returned, since the guard would refuse a navigation to an
    // address not yet in the record.
    if (page) record->made(*page);
    return page;
  };
  // The guard wraps the navigation hook present now; assigning another one to the options
  // afterwards would drop the guard.
  guard_failure_page(options, offline_page_key, record);
}

}  // namespace corvanel::content
