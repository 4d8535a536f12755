// The per-run key that every command request must carry: 16 bytes from the
// system's cryptographic random source, written as 20 Z85 characters. Only
// documents into which the bridge scripts were injected know it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvanel::bridge {

// Byte-for-byte comparison whose time does not depend on where two texts of
// the same length first differ, so that a key cannot be guessed a byte at a
// time.
bool keys_equal(std::string_view a, std::string_view b);

class InvokeKey {
 public:
  static constexpr std::size_t byte_count = 16;
  static constexpr std::size_t text_length = 20;

  // Where the random bytes come from; tests inject a failing one.
  using RandomSource = std::function<Result<void>(std::span<std::uint8_t>)>;

  // Draws a key from the system's random source.
  static Result<InvokeKey> generate();
  static Result<InvokeKey> generate(const RandomSource& source);

  const std::string& text() const { return text_; }

  bool matches(std::string_view candidate) const { return keys_equal(text_, candidate); }

 private:
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace corvanel::bridge
