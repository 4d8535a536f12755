/*
 * Appends an error code to a message, in decimal for system errors and as eight hex digits for
 * HRESULTs.
 */
#include "system/error_text.h"

#include <cstdio>

namespace corvanel::system {

std::string os_error_text(std::string_view message, long long code) {
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string com_error_text(std::string_view message, std::int32_t hresult) {
  char hex[16];
  // The cast keeps the bits, so -2147467259 prints as 0x80004005.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<std::uint32_t>(hresult));
  if (message.empty()) return hex;
  return std::string(message) + " (" + hex + ")";
}

}  // namespace corvanel::system
