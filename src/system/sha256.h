// SHA-256 through the system's own cryptography (CNG on Windows, OpenSSL's
// libcrypto on Linux), for checking a download against the digest that a
// signed text names.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "common/result.h"

namespace corvanel::system {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Fed piece by piece, as a download arrives.
class Sha256 {
 public:
  static Result<Sha256> start();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void add(std::span<const std::uint8_t> piece);
  // Once; the hasher is spent afterwards.
  Result<Sha256Digest> finish();

 private:
  struct State;
  explicit Sha256(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace corvanel::system
