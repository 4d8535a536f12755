/*
 * Checks an ECDSA P-256 signature over a message: hashes the message with SHA-256, hands the raw
 * public key to Windows CNG as a key blob, and has CNG verify the digest. Any failure on the way
 * gives false, just as a mismatch does, so callers cannot tell the two apart.
 */
#include "system/ecdsa_p256.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstring>

#include "system/sha256.h"

namespace corvanel::system {
namespace {

struct Algorithm {
  BCRYPT_ALG_HANDLE handle = nullptr;
  ~Algorithm() {
    if (handle != nullptr) BCryptCloseAlgorithmProvider(handle, 0);
  }
};

struct Key {
  BCRYPT_KEY_HANDLE handle = nullptr;
  ~Key() {
    if (handle != nullptr) BCryptDestroyKey(handle);
  }
};

}  // namespace

bool p256_signature_verifies(const P256PublicKey& key, std::string_view message, const P256Signature& signature) {
  auto hasher = Sha256::start();
  if (!hasher) return false;
  hasher->add({reinterpret_cast<const std::uint8_t*>(message.data()), message.size()});
  auto digest = hasher->finish();
  if (!digest) return false;

  Algorithm algorithm;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm.handle, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) {
    return false;
  }
  // The public key blob: its header, then X and Y.
  unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64] = {};
  // 32 is the bytes per coordinate, so the blob is 8 + 32 + 32 = 72 bytes; key must not exceed the
  // 64 left after the header.
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob, &header, sizeof(header));
  std::memcpy(blob + sizeof(header), key.data(), key.size());
  // Declared after algorithm, so it is destroyed first, before its provider closes.
  Key imported;
  // A point off the curve is refused here.
  if (!BCRYPT_SUCCESS(BCryptImportKeyPair(algorithm.handle, nullptr, BCRYPT_ECCPUBLIC_BLOB, &imported.handle, blob,
                                          sizeof(blob), 0))) {
    return false;
  }
  // CNG takes the signature through a non-const pointer, hence the copy.
  P256Signature copy = signature;
  return BCRYPT_SUCCESS(
      BCryptVerifySignature(imported.handle, nullptr, digest->data(), digest->size(), copy.data(), copy.size(), 0));
}

}  // namespace corvanel::system
