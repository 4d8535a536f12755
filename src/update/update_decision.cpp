#include "update/update_decision.h"

#include <string>

#include "common/json.h"
#include "update/signed_feed.h"

namespace corvanel::update {
namespace {

Result<void> check_version(const UpdateManifest& manifest, const SemanticVersion& installed) {
  if (precedence(manifest.version, installed) != std::strong_ordering::greater) {
    return make_error("version " + manifest.version.to_string() + " is not newer than the installed " +
                      installed.to_string());
  }
  if (manifest.minimum_version && precedence(installed, *manifest.minimum_version) == std::strong_ordering::less) {
    return make_error("version " + manifest.version.to_string() + " needs " + manifest.minimum_version->to_string() +
                      " or later installed, not " + installed.to_string());
  }
  return {};
}

Result<void> check_rollout(const UpdateManifest& manifest, const CheckContext& context) {
  if (manifest.rollout >= 1.0) return {};
  auto id = context.installation_id();
  if (!id) return make_error("cannot tell whether this installation is in the rollout: " + id.error().message);
  if (!takes_rollout(*id, manifest.rollout)) {
    return make_error("version " + manifest.version.to_string() + " is offered to " +
                      json::format_double(manifest.rollout) + " of installations, not yet to this one");
  }
  return {};
}

}  // namespace

Result<UpdateManifest> update_to_take(std::string_view feed, const CheckContext& context) {
  auto text = verified_manifest_text(feed, context.key);
  if (!text) return std::move(text).error();
  auto manifest = read_update_manifest(*text);
  if (!manifest) return std::move(manifest).error();
  if (manifest->platform != context.platform) {
    return make_error("the manifest is for " + manifest->platform + ", not " + std::string(context.platform));
  }
  if (context.now >= manifest->expires) {
    return make_error("the manifest expired " + std::to_string(context.now - manifest->expires) + " seconds ago");
  }
  if (auto version = check_version(*manifest, context.installed); !version) return std::move(version).error();
  if (auto rollout = check_rollout(*manifest, context); !rollout) return std::move(rollout).error();
  return manifest;
}

}  // namespace corvanel::update
