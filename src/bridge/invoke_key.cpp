#include "bridge/invoke_key.h"

#include <array>
#include <cstring>

#include "common/z85.h"
#include "system/random.h"

namespace corvanel::bridge {

Result<InvokeKey> InvokeKey::generate() { return generate(system::fill_random); }

Result<InvokeKey> InvokeKey::generate(const RandomSource& source) {
  std::array<std::uint8_t, byte_count> bytes{};
  if (auto filled = source(bytes); !filled) {
    return make_error("failed to generate the invoke key: " + filled.error().message);
  }
  auto text = z85::encode(bytes);
  bytes.fill(0);
  if (!text) return std::move(text).error();
  return InvokeKey(std::move(text).value());
}

namespace {

std::uint64_t word_at(std::string_view text, std::size_t at) {
  std::uint64_t word = 0;
  std::memcpy(&word, text.data() + at, sizeof word);
  return word;
}

}  // namespace

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Every byte is looked at whatever came before: eight at a time, the last
  // eight read again from the end rather than one by one.
  std::uint64_t difference = 0;
  if (a.size() >= 8) {
    for (std::size_t i = 0; i + 8 <= a.size(); i += 8) difference |= word_at(a, i) ^ word_at(b, i);
    difference |= word_at(a, a.size() - 8) ^ word_at(b, b.size() - 8);
  } else {
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace corvanel::bridge
