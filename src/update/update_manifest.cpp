#include "update/update_manifest.h"

#include "common/hex.h"
#include "common/json.h"

namespace corvanel::update {
namespace {

Error invalid(std::string_view why) { return make_error(std::string(invalid_manifest_text) + std::string(why)); }

Result<std::string> text_member(const json::Value& object, std::string_view name) {
  const json::Value* value = object.find(name);
  if (value == nullptr || !value->is_string()) return invalid("\"" + std::string(name) + "\" is not a text");
  return value->as_string();
}

Result<std::uint64_t> count_member(const json::Value& object, std::string_view name) {
  const json::Value* value = object.find(name);
  if (value == nullptr || !value->is_number() || !value->as_number().is_integer() ||
      (value->as_number().kind == json::Number::Kind::signed_integer && value->as_number().signed_value < 0)) {
    return invalid("\"" + std::string(name) + "\" is not a whole number of 0 or more");
  }
  const json::Number& number = value->as_number();
  return number.kind == json::Number::Kind::unsigned_integer ? number.unsigned_value
                                                             : static_cast<std::uint64_t>(number.signed_value);
}

Result<SemanticVersion> version_member(const json::Value& object, std::string_view name) {
  auto text = text_member(object, name);
  if (!text) return std::move(text).error();
  auto version = parse_semantic_version(*text);
  if (!version) return invalid(version.error().message);
  return std::move(*version);
}

Result<system::Sha256Digest> digest_member(const json::Value& object, std::string_view name) {
  auto text = text_member(object, name);
  if (!text) return std::move(text).error();
  system::Sha256Digest digest{};
  if (!hex::read_bytes(*text, digest)) return invalid("\"" + std::string(name) + "\" is not 64 hex digits");
  return digest;
}

Result<void> read_setup(const json::Value& manifest, UpdateManifest& out) {
  const json::Value* setup = manifest.find("setup");
  if (setup == nullptr || !setup->is_object()) return invalid("\"setup\" is not an object");
  auto url = text_member(*setup, "url");
  if (!url) return std::move(url).error();
  // The address is fetched by the system's HTTP stack, which takes https
  // only; this says so early, in the manifest's own terms.
  if (url->rfind("https://", 0) != 0) return invalid("the setup program's address is not an https address");
  auto size = count_member(*setup, "size");
  if (!size) return std::move(size).error();
  if (*size == 0 || *size > max_setup_bytes) return invalid("the setup program's size is not 1 byte to 512 MiB");
  auto digest = digest_member(*setup, "sha256");
  if (!digest) return std::move(digest).error();
  out.setup_url = std::move(*url);
  out.setup_size = *size;
  out.setup_sha256 = *digest;
  return {};
}

Result<void> read_optional(const json::Value& manifest, UpdateManifest& out) {
  if (manifest.find("minimumVersion") != nullptr) {
    auto minimum = version_member(manifest, "minimumVersion");
    if (!minimum) return std::move(minimum).error();
    out.minimum_version = std::move(*minimum);
  }
  if (const json::Value* rollout = manifest.find("rollout")) {
    const double share = rollout->is_number() ? rollout->as_number().as_double() : -1.0;
    if (!(share >= 0.0 && share <= 1.0)) return invalid("\"rollout\" is not a number from 0 to 1");
    out.rollout = share;
  }
  return {};
}

}  // namespace

Result<UpdateManifest> read_update_manifest(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return invalid(parsed.error().message);
  if (!parsed->is_object()) return invalid("it is not an object");
  UpdateManifest manifest;
  auto platform = text_member(*parsed, "platform");
  if (!platform) return std::move(platform).error();
  manifest.platform = std::move(*platform);
  auto version = version_member(*parsed, "version");
  if (!version) return std::move(version).error();
  manifest.version = std::move(*version);
  if (auto setup = read_setup(*parsed, manifest); !setup) return std::move(setup).error();
  auto expires = count_member(*parsed, "expires");
  if (!expires) return std::move(expires).error();
  if (*expires > static_cast<std::uint64_t>(INT64_MAX)) return invalid("\"expires\" is out of range");
  manifest.expires = static_cast<std::int64_t>(*expires);
  if (auto optional = read_optional(*parsed, manifest); !optional) return std::move(optional).error();
  return manifest;
}

std::string digest_text(const system::Sha256Digest& digest) { return hex::lower_text(digest); }

}  // namespace corvanel::update
