/*
 * Turns a failed page load into the address of a local page. install_offline_page sets a hook that
 * passes the failure to offline_page_url, which filters by kind of error and then builds the query
 * one parameter at a time.
 */
#include "content/offline_page.h"

#include "common/percent_encoding.h"
#include "content/application_url.h"

namespace corvanel::content {
namespace {

void append_parameter(std::string& url, std::string_view name, std::string_view value) {
  url += url.find('?') == std::string::npos ? '?' : '&';
  url += name;
  url += '=';
  percent_encode_to(url, value, PercentEncodeSet::component);
}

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
  // Reached only by a value outside the enumeration. The switch has no default, so that a compiler
  // can warn of an enumerator left out.
  return false;
}

std::optional<std::string> offline_page_url(const window::LoadFailure& failure, bool https_scheme) {
  if (!is_network_failure(failure.error)) return std::nullopt;
  auto page = application_url("offline.html", https_scheme);
  if (!page) return std::nullopt;
  std::string url = std::move(*page);
  append_parameter(url, "url", failure.url);
  append_parameter(url, "reason", window::load_error_name(failure.error));
  append_parameter(url, "detail", failure.detail);
  return url;
}

void install_offline_page(window::WebViewOptions& options) {
  // The flag is captured by value, so the hook does not depend on options staying where it is.
  options.load_failure_hook = [https = options.https_scheme](const window::LoadFailure& failure) {
    return offline_page_url(failure, https);
  };
}

}  // namespace corvanel::content
