// The manifest's fields, read once its signature has passed
// (signed_feed.h). Its text is a JSON object:
//
//   "platform"        the builds it is for: "windows-x64"
//   "version"         the version the setup program installs
//   "setup"           {"url": https address, "size": bytes, "sha256": 64 hex digits}
//   "expires"         seconds since 1970-01-01 UTC after which it is refused
//   "minimumVersion"  optional: older installations do not take it
//   "rollout"         optional, 0 to 1 (1 when absent): the share of
//                     installations that take it (rollout.h)
//
// Other members are left alone, for later manifests to add to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/semantic_version.h"
#include "system/sha256.h"

namespace corvanel::update {

// A setup program larger than this is no setup program of ours.
inline constexpr std::uint64_t max_setup_bytes = 512ull * 1024 * 1024;

struct UpdateManifest {
  std::string platform;
  SemanticVersion version;
  std::string setup_url;
  std::uint64_t setup_size = 0;
  system::Sha256Digest setup_sha256{};
  std::int64_t expires = 0;
  std::optional<SemanticVersion> minimum_version;
  double rollout = 1.0;
};

inline constexpr std::string_view invalid_manifest_text = "the manifest is not valid: ";

Result<UpdateManifest> read_update_manifest(std::string_view text);

// Lower-case hex, as the manifest writes a digest.
std::string digest_text(const system::Sha256Digest& digest);

}  // namespace corvanel::update
