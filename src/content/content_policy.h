// The content-security policy step for served HTML pages: per-response
// nonces for the placeholders of script and style elements, and the hash
// sources of the asset table, merged into the configured policy.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"
#include "content/embedded_assets.h"

namespace corvanel::content {

// Directive name to its sources, in the order written; a directive named
// twice counts once, the first time, as browsers read a policy.
using CspDirectives = std::vector<std::pair<std::string, std::vector<std::string>>>;

// A configured policy: one text ("default-src 'self'; img-src *") or a map.
using ContentPolicy = std::variant<std::string, CspDirectives>;

// Whether the served policy may be changed: false changes both directives,
// true neither, a list keeps the directives it names ("script-src",
// "style-src").
using KeepAssetPolicy = std::variant<bool, std::vector<std::string>>;

// Fills the span with bytes from a cryptographic random source.
using RandomSource = std::function<Result<void>(std::span<std::uint8_t>)>;

inline constexpr std::string_view script_nonce_placeholder = "__BRIDGE_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__BRIDGE_STYLE_NONCE__";
inline constexpr std::string_view random_failure_text = "failed to get random bytes";

CspDirectives parse_content_policy(std::string_view text);
CspDirectives directives_of(const ContentPolicy& policy);

// "name source source; name source".
std::string write_content_policy(const CspDirectives& directives);

struct PolicedPage {
  std::string html;    // with every placeholder replaced by its nonce
  std::string header;  // the Content-Security-Policy value
};

// Replaces each placeholder by a fresh nonce (8 random bytes, little-endian,
// in decimal) and adds 'self', the nonces and the hashes to script-src and
// style-src unless the policy is to be kept. Fails with "failed to get random
// bytes" when the random source does.
Result<PolicedPage> apply_content_policy(std::string html, const ContentPolicy& policy, const KeepAssetPolicy& keep,
                                         const std::vector<CspHash>& hashes, const RandomSource& random);

}  // namespace corvanel::content
