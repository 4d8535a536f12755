// Which asset answers a request path: the exact key, then the fallbacks
// path + ".html", path + "/index.html" and "index.html", so that client-side
// routes of a single-page application land on its index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "content/embedded_assets.h"

namespace corvanel::content {

inline constexpr std::string_view asset_not_found_text = "asset not found: ";
// The log target of the host's asset lookups.
inline constexpr std::string_view manager_log_target = "corvanel::manager";

struct ResolvedAsset {
  std::string path;  // after decoding, as messages and the MIME type see it
  std::string key;   // the key that was found
  std::vector<std::uint8_t> bytes;  // decompressed
};

// The table keys tried for a request path, in order: the path's own, then
// the fallbacks.
std::array<std::string, 4> asset_key_candidates(std::string_view request_path);

// Logs each fallback at debug level and a final miss at error level. Fails
// with "asset not found: " + path.
Result<ResolvedAsset> resolve_asset(const EmbeddedAssets& assets, std::string_view request_path);

}  // namespace corvanel::content
