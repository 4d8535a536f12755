// The content-security policy step for served HTML pages: per-response
// nonces for the placeholders of script and style elements, and the hash
// sources of the asset table, merged into the configured policy.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/app_config.h"
#include "content/embedded_assets.h"

namespace corvanel::content {

// The configured policy (app_config.h): directives in the order written.
// `keepAssetPolicy`: false changes both script-src and style-src, true
// neither, a list keeps the directives it names.
using corvanel::ContentSecurityPolicy;
using corvanel::KeepAssetPolicy;

// Fills the span with bytes from a cryptographic random source.
using RandomSource = std::function<Result<void>(std::span<std::uint8_t>)>;

inline constexpr std::string_view script_nonce_placeholder = "__BRIDGE_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__BRIDGE_STYLE_NONCE__";
inline constexpr std::string_view random_failure_text = "failed to get random bytes";

// A policy written as one text ("default-src 'self'; img-src * data:"): split
// at ";", each piece at blanks, the first word naming the directive. A
// directive named twice counts once, the first time, as browsers read it.
ContentSecurityPolicy parse_content_policy(std::string_view text);

// "name source source; name source".
std::string write_content_policy(const ContentSecurityPolicy& policy);

struct PolicedPage {
  std::string html;    // with every placeholder replaced by its nonce
  std::string header;  // the Content-Security-Policy value
};

// Replaces each placeholder by a fresh nonce (8 random bytes, little-endian,
// in decimal) and adds 'self', the nonces and the hashes to script-src and
// style-src unless the policy is to be kept. Fails with "failed to get random
// bytes" when the random source does.
Result<PolicedPage> apply_content_policy(std::string html, const ContentSecurityPolicy& policy, const KeepAssetPolicy& keep,
                                         const std::vector<CspHash>& hashes, const RandomSource& random);

}  // namespace corvanel::content
