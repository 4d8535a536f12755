#include "system/sha256.h"

#include <openssl/evp.h>

namespace corvanel::system {

struct Sha256::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Result<Sha256> Sha256::start() {
  auto state = std::make_unique<State>();
  if (state->context == nullptr || EVP_DigestInit_ex(state->context, EVP_sha256(), nullptr) != 1) {
    return make_error("cannot start a SHA-256 digest");
  }
  return Sha256(std::move(state));
}

void Sha256::add(std::span<const std::uint8_t> piece) { EVP_DigestUpdate(state_->context, piece.data(), piece.size()); }

Result<Sha256Digest> Sha256::finish() {
  Sha256Digest digest{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(state_->context, digest.data(), &size) != 1 || size != digest.size()) {
    return make_error("cannot finish a SHA-256 digest");
  }
  return digest;
}

}  // namespace corvanel::system
