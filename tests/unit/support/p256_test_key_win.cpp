/*
 * Makes a new P-256 key pair through Windows CNG for each object and signs test messages with it.
 * The constructor generates and finalizes the pair, then copies the public point out for callers;
 * sign hashes the message with SHA-256 and signs that digest with the kept key handle. A CNG call
 * that fails throws.
 */
#include <windows.h>

#include <bcrypt.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/p256_test_key.h"
#include "system/sha256.h"

namespace corvanel::test_support {

struct P256TestKey::Pair {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_KEY_HANDLE key = nullptr;
  // The key goes before the provider it came from. The null checks let a constructor that threw
  // part way release just what it had opened.
  ~Pair() {
    if (key != nullptr) BCryptDestroyKey(key);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

P256TestKey::P256TestKey() : pair_(std::make_unique<Pair>()) {
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&pair_->algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(BCryptGenerateKeyPair(pair_->algorithm, &pair_->key, 256, 0)) ||
      !BCRYPT_SUCCESS(BCryptFinalizeKeyPair(pair_->key, 0))) {
    throw std::runtime_error("no P-256 key");
  }
  unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64] = {};
  ULONG size = 0;
  if (!BCRYPT_SUCCESS(BCryptExportKey(pair_->key, nullptr, BCRYPT_ECCPUBLIC_BLOB, blob, sizeof(blob), &size, 0)) ||
      size != sizeof(blob)) {
    throw std::runtime_error("no P-256 public point");
  }
  // The blob is a header, then X and Y of 32 bytes each, so the point starts right after the
  // header.
  std::memcpy(public_key_.data(), blob + sizeof(BCRYPT_ECCKEY_BLOB), public_key_.size());
}

P256TestKey::~P256TestKey() = default;

system::P256Signature P256TestKey::sign(std::string_view message) const {
  auto hasher = system::Sha256::start();
  if (!hasher) throw std::runtime_error("no digest");
  hasher->add({reinterpret_cast<const std::uint8_t*>(message.data()), message.size()});
  auto digest = hasher->finish();
  if (!digest) throw std::runtime_error("no digest");
  system::P256Signature signature{};
  ULONG size = 0;
  // CNG signs the digest, not the message, and writes r and s as raw bytes without DER, so the
  // size is fixed.
  if (!BCRYPT_SUCCESS(BCryptSignHash(pair_->key, nullptr, digest->data(), static_cast<ULONG>(digest->size()),
                                     signature.data(), static_cast<ULONG>(signature.size()), &size, 0)) ||
      size != signature.size()) {
    throw std::runtime_error("no signature");
  }
  return signature;
}

}  // namespace corvanel::test_support
