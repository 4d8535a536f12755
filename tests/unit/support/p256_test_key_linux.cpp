/*
 * Makes a fresh P-256 key with OpenSSL and turns its public point and its signatures into raw
 * 64-byte forms, without OpenSSL's own framing.
 */
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

#include "support/p256_test_key.h"

namespace corvanel::test_support {

struct P256TestKey::Pair {
  EVP_PKEY* key = nullptr;
  // Also frees the key when the constructor throws, as pair_ is already built by then.
  ~Pair() { EVP_PKEY_free(key); }
};

P256TestKey::P256TestKey() : pair_(std::make_unique<Pair>()) {
  pair_->key = EVP_EC_gen("P-256");
  if (pair_->key == nullptr) throw std::runtime_error("no P-256 key");
  unsigned char point[65] = {};
  std::size_t size = 0;
  if (EVP_PKEY_get_octet_string_param(pair_->key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point), &size) != 1 ||
      size != 65 || point[0] != 0x04) {
    throw std::runtime_error("no P-256 public point");
  }
  // The uncompressed point is 0x04, then 32 bytes of x and 32 of y; the leading byte is dropped.
  std::copy(point + 1, point + 65, public_key_.begin());
}

P256TestKey::~P256TestKey() = default;

system::P256Signature P256TestKey::sign(std::string_view message) const {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::size_t size = 0;
  std::vector<unsigned char> der;
  if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, pair_->key) == 1 &&
      EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const unsigned char*>(message.data()), message.size()) ==
          1) {
    der.resize(size);
    if (EVP_DigestSign(context, der.data(), &size, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
      der.clear();
    }
    // The call without a buffer gave an upper bound; the second one set size to the real DER
    // length, which may be shorter.
    der.resize(size);
  }
  EVP_MD_CTX_free(context);
  const unsigned char* at = der.data();
  ECDSA_SIG* parts = d2i_ECDSA_SIG(nullptr, &at, static_cast<long>(der.size()));
  if (parts == nullptr) throw std::runtime_error("no signature");
  system::P256Signature signature{};
  // Each number is padded on the left to 32 bytes; a small r would otherwise fill fewer bytes and
  // lose its fixed place before s.
  BN_bn2binpad(ECDSA_SIG_get0_r(parts), signature.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(parts), signature.data() + 32, 32);
  ECDSA_SIG_free(parts);
  return signature;
}

}  // namespace corvanel::test_support
