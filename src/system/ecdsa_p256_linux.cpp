/*
 * Checks a raw P-256 signature with libcrypto, which wants both inputs in other forms. public_key
 * puts a fixed header before the point and has the result parsed, and der_signature re-encodes r
 * and s. p256_signature_verifies then hashes and verifies in one call. A failure at any stage
 * comes out as false, so callers cannot tell a malformed key from a wrong signature.
 */
#include "system/ecdsa_p256.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace corvanel::system {
namespace {

// A P-256 public key's SubjectPublicKeyInfo up to its point: the algorithm
// (id-ecPublicKey, prime256v1) and the bit string's head, then 04, X and Y.
constexpr std::uint8_t key_info_head[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                          0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                          0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

struct KeyFreer {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct SignatureFreer {
  void operator()(ECDSA_SIG* signature) const { ECDSA_SIG_free(signature); }
};
struct ContextFreer {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::unique_ptr<EVP_PKEY, KeyFreer> public_key(const P256PublicKey& key) {
  std::vector<std::uint8_t> info(std::begin(key_info_head), std::end(key_info_head));
  info.insert(info.end(), key.begin(), key.end());
  // d2i_PUBKEY moves the pointer it is given, so it gets a copy. The input is 27 header bytes and
  // 64 of the point, 91 in all; what cannot be parsed gives null.
  const unsigned char* at = info.data();
  return std::unique_ptr<EVP_PKEY, KeyFreer>(d2i_PUBKEY(nullptr, &at, static_cast<long>(info.size())));
}

// libcrypto takes the signature in its DER form.
std::vector<std::uint8_t> der_signature(const P256Signature& signature) {
  std::unique_ptr<ECDSA_SIG, SignatureFreer> parts(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
  // On success ECDSA_SIG_set0 takes over r and s, and parts frees them. On failure they still
  // belong to this function, and BN_free accepts null.
  if (!parts || r == nullptr || s == nullptr || ECDSA_SIG_set0(parts.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return {};
  }
  // The first call only measures, because the DER length varies: a number whose top bit is set
  // takes an extra zero byte, so two such 32-byte numbers make 72 bytes in all.
  const int size = i2d_ECDSA_SIG(parts.get(), nullptr);
  if (size <= 0) return {};
  std::vector<std::uint8_t> der(static_cast<std::size_t>(size));
  // The encoder moves this pointer past what it writes, so der itself keeps the start.
  unsigned char* at = der.data();
  i2d_ECDSA_SIG(parts.get(), &at);
  return der;
}

}  // namespace

bool p256_signature_verifies(const P256PublicKey& key, std::string_view message, const P256Signature& signature) {
  const auto imported = public_key(key);
  const std::vector<std::uint8_t> der = der_signature(signature);
  if (!imported || der.empty()) return false;
  const std::unique_ptr<EVP_MD_CTX, ContextFreer> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, imported.get()) != 1) {
    return false;
  }
  // Only 1 means a match; 0 is a mismatch and a negative value an error, so testing for non-zero
  // would accept errors.
  return EVP_DigestVerify(context.get(), der.data(), der.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace corvanel::system
