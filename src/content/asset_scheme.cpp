/*
 * Answers a request by resolving its URI to an embedded file and wrapping the bytes in an HTTP
 * response. HTML takes a detour: it is decoded to text, given nonces and a policy header if a
 * policy is configured, and written back to bytes. Requests through one handler share a single
 * const scheme object.
 */
#include "content/asset_scheme.h"

#include "common/log.h"
#include "content/asset_path.h"
#include "content/asset_resolution.h"
#include "content/mime_type.h"
#include "common/utf8_lossy.h"

namespace corvanel::content {
namespace {

// The origin header is set on failures too, since without it a cross-origin script could not read
// the error text.
http::Response plain_text_error(const std::string& origin, std::string_view text) {
  http::Response response;
  response.status = 500;
  response.headers.append("Access-Control-Allow-Origin", origin);
  response.headers.append("Content-Type", "text/plain");
  response.body = http::to_bytes(text);
  return response;
}

}  // namespace

AssetScheme::AssetScheme(const EmbeddedAssets& assets, AssetSchemeSettings settings)
    : assets_(&assets), settings_(std::move(settings)) {}

http::Response AssetScheme::answer(const http::Request& request) const {
  auto resolved = resolve_asset(*assets_, request_path(request.uri));
  if (!resolved) return plain_text_error(settings_.window_origin, resolved.error().message);

  std::vector<std::uint8_t> body = std::move(resolved->bytes);
  std::optional<std::string> policy_header;
  // The found key decides, not the requested path, so a route such as "settings" that fell back to
  // "/index.html" is still treated as a page and gets that file's hashes.
  if (resolved->key.ends_with(".html")) {
    std::string html = decode_utf8_lossy(body);
    if (settings_.content_policy) {
      auto policed = apply_content_policy(std::move(html), *settings_.content_policy, settings_.keep_asset_policy,
                                          assets_->hashes(resolved->key), settings_.random);
      if (!policed) {
        // Never serve the page without the nonces its policy promises: the
        // request fails, the host goes on.
        log::record(log::Level::error, manager_log_target, policed.error().message);
        return plain_text_error(settings_.window_origin, policed.error().message);
      }
      html = std::move(policed->html);
      policy_header = std::move(policed->header);
    }
    body.assign(html.begin(), html.end());
  }

  http::Response response;
  response.headers.append("Access-Control-Allow-Origin", settings_.window_origin);
  // The type is worked out from the final body, so this has to come before the body is moved away.
  response.headers.append("Content-Type", mime_type(body, resolved->path));
  if (policy_header) response.headers.append("Content-Security-Policy", *policy_header);
  response.body = std::move(body);
  return response;
}

window::SchemeHandler make_asset_scheme_handler(const EmbeddedAssets& assets, AssetSchemeSettings settings) {
  // Copies of the handler share this scheme and keep it alive.
  auto scheme = std::make_shared<const AssetScheme>(assets, std::move(settings));
  return [scheme](http::Request request, http::Responder respond) { respond(scheme->answer(request)); };
}

}  // namespace corvanel::content
