#include "system/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

#include "system/error_text.h"

namespace corvanel::system {

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Result<Sha256> Sha256::start() {
  auto state = std::make_unique<State>();
  NTSTATUS status = BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  // The hash object lives in memory of the provider's own (none given).
  if (BCRYPT_SUCCESS(status)) status = BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) return make_error("cannot start a SHA-256 digest: " + hresult_error_text(status));
  return Sha256(std::move(state));
}

void Sha256::add(std::span<const std::uint8_t> piece) {
  // CNG takes at most a ULONG at once.
  while (!piece.empty()) {
    const std::size_t size = std::min<std::size_t>(piece.size(), 1u << 30);
    BCryptHashData(state_->hash, const_cast<PUCHAR>(piece.data()), static_cast<ULONG>(size), 0);
    piece = piece.subspan(size);
  }
}

Result<Sha256Digest> Sha256::finish() {
  Sha256Digest digest{};
  const NTSTATUS status = BCryptFinishHash(state_->hash, digest.data(), digest.size(), 0);
  if (!BCRYPT_SUCCESS(status)) return make_error("cannot finish a SHA-256 digest: " + hresult_error_text(status));
  return digest;
}

}  // namespace corvanel::system
