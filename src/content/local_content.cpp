/*
 * Fills in the web view options that concern local content. The start address is settled first;
 * the origin derived from it then goes both into the scheme handler's settings and into the header
 * registered for the scheme.
 */
#include "content/local_content.h"

#include "common/url.h"
#include "content/application_url.h"
#include "content/asset_scheme.h"
#include "content/offline_page.h"
#include "content/window_origin.h"

namespace corvanel::content {

Result<void> install_local_content(window::WebViewOptions& options, const WindowUrl& url,
                                   const EmbeddedAssets& assets, const SecurityConfig& security) {
  const bool https = options.https_scheme;
  options.url = url.value;
  if (url.kind == WindowUrl::Kind::app_path) {
    auto resolved = application_url(url.value, https);
    if (!resolved) return std::move(resolved).error();
    options.url = std::move(*resolved);
  }

  AssetSchemeSettings settings;
  const auto parsed = parse_url(options.url);
  // Worked out from the resolved address, so an application path yields the local origin. An
  // address that does not parse gets "null".
  settings.window_origin = parsed ? window_origin(*parsed, https) : "null";
  settings.content_policy = security.content_policy;
  settings.keep_asset_policy = security.keep_asset_policy;
  http::HeaderMap scheme_headers;
  // Reads settings before they are moved into the handler below.
  scheme_headers.append("Access-Control-Allow-Origin", settings.window_origin);
  options.custom_scheme_headers[std::string(bridge_scheme_name)] = std::move(scheme_headers);
  options.custom_schemes[std::string(bridge_scheme_name)] = make_asset_scheme_handler(assets, std::move(settings));
  install_offline_page(options);
  return {};
}

}  // namespace corvanel::content
