#include "update/signed_feed.h"

#include "common/hex.h"
#include "common/json.h"

namespace corvanel::update {
namespace {

Error not_a_feed(std::string_view why) { return make_error(std::string(not_a_feed_text) + std::string(why)); }

Result<system::P256Signature> signature_of(const json::Value* text) {
  system::P256Signature signature{};
  if (text == nullptr || !text->is_string() || !hex::read_bytes(text->as_string(), signature)) {
    return not_a_feed("its signature is not 128 hex digits");
  }
  return signature;
}

}  // namespace

Result<std::string> verified_manifest_text(std::string_view feed, const system::P256PublicKey& key) {
  if (feed.size() > max_feed_bytes) return not_a_feed("it is larger than 64 KiB");
  auto parsed = json::parse(feed);
  if (!parsed) return not_a_feed(parsed.error().message);
  if (!parsed->is_object()) return not_a_feed("it is not an object");
  const json::Value* manifest = parsed->find("manifest");
  if (manifest == nullptr || !manifest->is_string()) return not_a_feed("it has no manifest text");
  auto signature = signature_of(parsed->find("signature"));
  if (!signature) return std::move(signature).error();
  std::string message(signing_context);
  message += manifest->as_string();
  if (!system::p256_signature_verifies(key, message, *signature)) return make_error(std::string(wrong_signature_text));
  return manifest->as_string();
}

}  // namespace corvanel::update
