/*
 * Turns a request path into four candidate paths and takes the first whose key yields bytes from
 * the asset table. Both functions build on candidate_paths, so a caller that asks only for the
 * keys sees the same order as the lookup. For "/about" the keys are "/about", "/about.html",
 * "/about/index.html" and "/index.html".
 */
#include "content/asset_resolution.h"

#include <array>

#include "common/log.h"
#include "content/asset_path.h"

namespace corvanel::content {

namespace {

std::array<std::string, 4> candidate_paths(const std::string& path) {
  return {path, path + ".html", path + "/index.html", "index.html"};
}

}  // namespace

std::array<std::string, 4> asset_key_candidates(std::string_view request_path) {
  std::array<std::string, 4> keys = candidate_paths(content::asset_path(request_path));
  for (auto& key : keys) key = asset_key(key);
  return keys;
}

Result<ResolvedAsset> resolve_asset(const EmbeddedAssets& assets, std::string_view request_path) {
  std::string path = content::asset_path(request_path);
  const std::array<std::string, 4> candidates = candidate_paths(path);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) {
      log::record(log::Level::debug, manager_log_target,
                  "Asset `" + path + "` not found; fallback to " + candidates[i]);
    }
    std::string key = asset_key(candidates[i]);
    // The test is on the optional, not on its contents, so an empty file counts as found.
    if (auto bytes = assets.get(key)) return ResolvedAsset{std::move(path), std::move(key), std::move(*bytes)};
  }
  std::string message = std::string(asset_not_found_text) + path;
  log::record(log::Level::error, manager_log_target, message);
  return make_error(std::move(message));
}

}  // namespace corvanel::content
