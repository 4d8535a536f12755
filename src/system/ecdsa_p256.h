// ECDSA signatures on the P-256 curve with SHA-256, checked through the
// system's own cryptography: CNG (BCryptVerifySignature) on Windows, where
// it is the one modern signature scheme every supported version has (CNG
// has no Ed25519), and OpenSSL's libcrypto on Linux.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace corvanel::system {

// The public point, X then Y, 32 big-endian bytes each (the uncompressed
// form without its leading 04).
using P256PublicKey = std::array<std::uint8_t, 64>;
// r then s, 32 big-endian bytes each (IEEE P1363, as CNG takes it).
using P256Signature = std::array<std::uint8_t, 64>;

// True only when the signature is the key's over exactly these bytes; a key
// that is no point of the curve verifies nothing.
bool p256_signature_verifies(const P256PublicKey& key, std::string_view message, const P256Signature& signature);

}  // namespace corvanel::system
