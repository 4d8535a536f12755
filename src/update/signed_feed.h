// The feed's file: the manifest's text and its signature, side by side, so
// that the signature is checked over the exact bytes before any of the
// manifest is read.
//
//   {"manifest": "<the manifest, a JSON text, as a string>",
//    "signature": "<128 hex digits: ECDSA P-256 with SHA-256, r then s>"}
//
// What is signed is signing_context followed by the manifest's text (its
// UTF-8 bytes, as the string decodes): a signature made with the same key
// for anything else does not pass for a manifest's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "system/ecdsa_p256.h"

namespace corvanel::update {

inline constexpr std::string_view signing_context = "corvanel update manifest 1\n";

// A feed file larger than this is refused unread, however it arrives.
inline constexpr std::size_t max_feed_bytes = 64 * 1024;

inline constexpr std::string_view not_a_feed_text = "the feed is not a signed manifest: ";
inline constexpr std::string_view wrong_signature_text = "the manifest is not signed with the update key";

// The manifest's text once its signature is the key's; nothing of it has
// been read before.
Result<std::string> verified_manifest_text(std::string_view feed, const system::P256PublicKey& key);

}  // namespace corvanel::update
