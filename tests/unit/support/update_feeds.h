// Feeds for the updater's tests: a manifest that the tests change one
// member at a time, signed as the release command signs it
// (scripts/make-update-feed.py).
#pragma once

#include <string>
#include <string_view>

#include "common/hex.h"
#include "common/json.h"
#include "support/p256_test_key.h"
#include "update/signed_feed.h"

namespace corvanel::test_support {

// Every member, as a release writes them: a setup of 0.1.1, expiring at
// 2000000000.
inline json::Value sample_manifest() {
  json::Object setup;
  setup.emplace_back("url", "https://app.corvanel.example/app/updates/corvanel-setup-0.1.1.exe");
  setup.emplace_back("size", 1234);
  setup.emplace_back("sha256", std::string(64, 'a'));
  json::Object manifest;
  manifest.emplace_back("platform", "windows-x64");
  manifest.emplace_back("version", "0.1.1");
  manifest.emplace_back("setup", json::Value(std::move(setup)));
  manifest.emplace_back("expires", std::int64_t{2000000000});
  return json::Value(std::move(manifest));
}

// The member set (or, with a null value, removed) at the top level, or in
// "setup" when the name starts with "setup.".
inline json::Value with_member(json::Value manifest, std::string_view name, json::Value value) {
  json::Object* object = &manifest.as_object();
  if (name.starts_with("setup.")) {
    name.remove_prefix(6);
    for (auto& [key, member] : *object) {
      if (key == "setup") object = &member.as_object();
    }
  }
  for (auto at = object->begin(); at != object->end(); ++at) {
    if (at->first != name) continue;
    if (value.is_null()) {
      object->erase(at);
    } else {
      at->second = std::move(value);
    }
    return manifest;
  }
  if (!value.is_null()) object->emplace_back(std::string(name), std::move(value));
  return manifest;
}

inline std::string feed_file(std::string_view manifest_text, const system::P256Signature& signature) {
  json::Object file;
  file.emplace_back("manifest", std::string(manifest_text));
  file.emplace_back("signature", hex::lower_text(signature));
  return json::write(json::Value(std::move(file)));
}

inline std::string signed_feed(const json::Value& manifest, const P256TestKey& key) {
  const std::string text = json::write(manifest);
  return feed_file(text, key.sign(std::string(update::signing_context) + text));
}

}  // namespace corvanel::test_support
