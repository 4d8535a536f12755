// Whether this installation takes the update a feed offers, decided in a
// fixed order: the signature first (nothing of the manifest is read before
// it has passed), then the manifest's fields, its platform, its expiry, its
// version against the installed one, the minimum version, and last the
// rollout share (so that an installation draws its identifier only for an
// update it would otherwise take).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/result.h"
#include "config/semantic_version.h"
#include "system/ecdsa_p256.h"
#include "update/rollout.h"
#include "update/update_manifest.h"

namespace corvanel::update {

struct CheckContext {
  const system::P256PublicKey& key;
  std::string_view platform;
  const SemanticVersion& installed;
  // Seconds since 1970-01-01 UTC.
  std::int64_t now = 0;
  // Asked only when the share is below 1.
  std::function<Result<InstallationId>()> installation_id;
};

// The manifest of an update to take now, or the one reason not to, as the
// log line says it.
Result<UpdateManifest> update_to_take(std::string_view feed, const CheckContext& context);

}  // namespace corvanel::update
