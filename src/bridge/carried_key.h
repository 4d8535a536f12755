// The invoke key a request carried, held in place: every request carries
// one, and it is only ever compared with this run's key, so it need not cost
// an allocation of its own. A text longer than any key can hold is kept as
// "too long", which matches no key.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvanel::bridge {

class CarriedKey {
 public:
  // Room for this run's key (twenty characters) and then some.
  static constexpr std::size_t capacity = 32;

  void assign(std::string_view text) {
    too_long_ = text.size() > capacity;
    size_ = too_long_ ? 0 : static_cast<std::uint8_t>(text.size());
    std::copy_n(text.begin(), size_, bytes_.begin());
  }

  // The text, or nothing when it was too long to hold.
  std::optional<std::string_view> text() const {
    if (too_long_) return std::nullopt;
    return std::string_view(bytes_.data(), size_);
  }

 private:
  std::array<char, capacity> bytes_{};
  std::uint8_t size_ = 0;
  bool too_long_ = false;
};

}  // namespace corvanel::bridge
