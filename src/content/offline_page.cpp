#include "content/offline_page.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/mutex.h"
#include "common/percent_encoding.h"
#include "common/url.h"
#include "content/application_url.h"
#include "content/asset_path.h"
#include "content/asset_resolution.h"
#include "content/asset_scheme.h"
#include "window/custom_scheme_url.h"

namespace corvanel::content {
namespace {

constexpr std::string_view offline_page_key = "/offline.html";

// The address of the offline page that the host sent a web view to last,
// without its fragment. Asked on the loop thread, written there too.
class OfflinePageRecord {
 public:
  void made(const std::string& url) {
    MutexLock lock(mutex_);
    url_ = without_fragment(url);
  }
  bool is_made(std::string_view url) const {
    const std::string wanted = without_fragment(url);
    MutexLock lock(mutex_);
    return !wanted.empty() && wanted == url_;
  }

 private:
  static std::string without_fragment(std::string_view url) {
    auto parsed = parse_url(url);
    if (!parsed) return {};
    parsed->fragment.reset();
    return parsed->href();
  }

  mutable Mutex mutex_;
  std::string url_ GUARDED_BY(mutex_);
};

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

bool is_offline_page(std::string_view url, bool https_scheme) {
  static const std::vector<std::string> local_scheme = {std::string(bridge_scheme_name)};
  if (!window::custom_scheme_of(url, local_scheme, https_scheme)) return false;
  const auto uri = window::to_custom_scheme_url(url, bridge_scheme_name, https_scheme);
  if (!uri) return false;
  // The keys the scheme tries for the path; the table has no file at a key
  // tried before the page's own, so the page answers whenever it is one.
  const auto keys = asset_key_candidates(request_path(*uri));
  return std::find(keys.begin(), keys.end(), offline_page_key) != keys.end();
}

void install_offline_page(window::WebViewOptions& options) {
  auto record = std::make_shared<OfflinePageRecord>();
  const bool https = options.https_scheme;
  options.load_failure_hook = [https, record](const window::LoadFailure& failure) {
    auto page = offline_page_url(failure, https);
    if (page) record->made(*page);
    return page;
  };
  options.navigation_hook = [https, record, then = std::move(options.navigation_hook)](const std::string& url) {
    if (is_offline_page(url, https) && !record->is_made(url)) return false;
    return !then || then(url);
  };
}

}  // namespace corvanel::content
