// Helpers shared by the fuzz targets: splitting one input into the parts a
// target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvanel::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Takes the text up to the next '\n' (or the rest) off the front of input.
inline std::string_view take_line(std::string_view& input) {
  auto end = input.find('\n');
  std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

}  // namespace corvanel::fuzz
