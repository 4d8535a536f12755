/*
 * Ties a local page that stands in for a failed one to the address it replaces. The host builds an
 * address with append_query_parameter and stores it through made; the hook from guard_failure_page
 * then compares later navigations with that record. page_behind goes the other way and reads the
 * replaced address out of the query. Both directions use is_local_file to recognise such a page.
 */
#include "content/failure_page.h"

#include <algorithm>
#include <vector>

#include "common/percent_encoding.h"
#include "common/url.h"
#include "content/asset_path.h"
#include "content/asset_resolution.h"
#include "content/asset_scheme.h"
#include "window/custom_scheme_url.h"

namespace corvanel::content {
namespace {

constexpr std::string_view failure_page_keys[] = {"/offline.html", "/stopped.html"};

// Text that does not parse gives an empty string, which is_made never accepts as a match.
std::string without_fragment(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return {};
  parsed->fragment.reset();
  return parsed->href();
}

// A query parameter's value as a page reads it (URLSearchParams): '+' is a
// space, escapes are decoded.
std::string parameter_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const auto end = query.find('&');
    std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    // The name must be followed directly by '=', so "urls=x" does not match "url". The first match
    // wins.
    if (!pair.starts_with(name) || pair.size() <= name.size() || pair[name.size()] != '=') continue;
    std::string value(pair.substr(name.size() + 1));
    // This must come before decoding, or a plus sign written as "%2B" would turn into a space too.
    std::replace(value.begin(), value.end(), '+', ' ');
    return percent_decode(value);
  }
  return {};
}

}  // namespace

// The value is encoded so that an '&' or '#' inside a nested address cannot end it early; the name
// is appended as it is.
void append_query_parameter(std::string& url, std::string_view name, std::string_view value) {
  url += url.find('?') == std::string::npos ? '?' : '&';
  url += name;
  url += '=';
  percent_encode_to(url, value, PercentEncodeSet::component);
}

// Comparing all candidate keys catches the short spellings too: the path "/offline" also leads to
// "/offline.html".
bool is_local_file(std::string_view url, bool https_scheme, std::string_view key) {
  static const std::vector<std::string> local_scheme = {std::string(bridge_scheme_name)};
  if (!window::custom_scheme_of(url, local_scheme, https_scheme)) return false;
  const auto uri = window::to_custom_scheme_url(url, bridge_scheme_name, https_scheme);
  if (!uri) return false;
  // The keys the scheme tries for the path; the table has no file at a key
  // tried before the page's own, so the page answers whenever it is one.
  const auto keys = asset_key_candidates(request_path(*uri));
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string page_behind(std::string_view url, bool https_scheme) {
  const bool failure_page = std::any_of(std::begin(failure_page_keys), std::end(failure_page_keys),
                                        [&](std::string_view key) { return is_local_file(url, https_scheme, key); });
  if (!failure_page) return std::string(url);
  auto parsed = parse_url(url);
  std::string behind = parsed ? parameter_value(parsed->query.value_or(""), "url") : std::string();
  // Only a web address stands behind one, as the pages themselves accept.
  auto target = parse_url(behind);
  // For any other target the result is the failure page's own address.
  if (!target || (target->scheme != "http" && target->scheme != "https")) return std::string(url);
  return behind;
}

void MadePageAddress::made(const std::string& url) {
  MutexLock lock(mutex_);
  url_ = without_fragment(url);
}

bool MadePageAddress::is_made(std::string_view url) const {
  const std::string wanted = without_fragment(url);
  MutexLock lock(mutex_);
  return !wanted.empty() && wanted == url_;
}

void guard_failure_page(window::WebViewOptions& options, std::string_view key,
                        std::shared_ptr<const MadePageAddress> record) {
  const bool https = options.https_scheme;
  // The earlier hook is moved into the new one before the assignment replaces it, so guards can be
  // stacked and the earlier hook still runs.
  options.navigation_hook = [https, key = std::string(key), record = std::move(record),
                             then = std::move(options.navigation_hook)](const std::string& url) {
    if (is_local_file(url, https, key) && !record->is_made(url)) return false;
    return !then || then(url);
  };
}

}  // namespace corvanel::content
