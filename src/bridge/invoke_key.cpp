#include "bridge/invoke_key.h"

#include <array>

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

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace corvanel::bridge
