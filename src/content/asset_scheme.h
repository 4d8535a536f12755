// The `bridge` custom scheme: serves the embedded web files at the local
// origin (http://bridge.localhost). Only the URI of a request is read, so
// every method gets the same answer; nothing is kept between requests.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/http.h"
#include "content/content_policy.h"
#include "content/embedded_assets.h"
#include "system/random.h"
#include "window/webview_options.h"

namespace corvanel::content {

inline constexpr std::string_view bridge_scheme_name = "bridge";

struct AssetSchemeSettings {
  std::string window_origin;  // content::window_origin() of the web view's window
  std::optional<ContentSecurityPolicy> content_policy;
  KeepAssetPolicy keep_asset_policy = false;
  // Needed only with a content policy.
  RandomSource random = system::fill_random;
};

class AssetScheme {
 public:
  // The assets must outlive the scheme (the built-in context does).
  AssetScheme(const EmbeddedAssets& assets, AssetSchemeSettings settings);

  // 200 with Access-Control-Allow-Origin, Content-Type and, with a policy,
  // Content-Security-Policy, in that order; 500 text/plain with "asset not
  // found: " + path when nothing matches.
  http::Response answer(const http::Request& request) const;

 private:
  const EmbeddedAssets* assets_;
  AssetSchemeSettings settings_;
};

// The scheme as a web view's request handler; it answers at once.
window::SchemeHandler make_asset_scheme_handler(const EmbeddedAssets& assets, AssetSchemeSettings settings);

}  // namespace corvanel::content
