// A P-256 key pair made for one test, by the same cryptography the system
// checks with (OpenSSL's libcrypto on Linux, CNG on Windows), so that the
// tests sign their own manifests and the checks meet real signatures.
#pragma once

#include <memory>
#include <string_view>

#include "system/ecdsa_p256.h"

namespace corvanel::test_support {

class P256TestKey {
 public:
  P256TestKey();
  ~P256TestKey();
  P256TestKey(const P256TestKey&) = delete;
  P256TestKey& operator=(const P256TestKey&) = delete;

  const system::P256PublicKey& public_key() const { return public_key_; }
  // Over SHA-256 of the message, r then s.
  system::P256Signature sign(std::string_view message) const;

 private:
  struct Pair;
  std::unique_ptr<Pair> pair_;
  system::P256PublicKey public_key_{};
};

}  // namespace corvanel::test_support
