/*
 * Builds error texts by asking Windows for the message of a code and appending the code itself.
 * Both text forms share system_message(), which yields UTF-8.
 */
#include <windows.h>

#include <cstdio>

#include "window/system/error_text.h"
#include "window/system/wide_text.h"

namespace corvanel::window::system {

std::string system_message(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and writes its address through the cast
  // pointer, so the buffer must be released with LocalFree once copied.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return {};
  std::wstring message(buffer, length);
  LocalFree(buffer);
  while (!message.empty() && (message.back() == L' ' || message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L'\t')) {
    message.pop_back();
  }
  return to_utf8(message);
}

std::string os_error_text(std::uint32_t code) {
  return system_message(code) + " (os error " + std::to_string(code) + ")";
}

std::string hresult_error_text(std::int32_t hresult, const std::string& description) {
  char hex[16];
  // The unsigned cast gives the usual eight digits: -2147024891 prints as 0x80070005. With the
  // prefix and terminator that takes 11 of the 16 characters.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<std::uint32_t>(hresult));
  std::string message = description.empty() ? system_message(static_cast<std::uint32_t>(hresult)) : description;
  if (message.empty()) return hex;
  return message + " (" + hex + ")";
}

}  // namespace corvanel::window::system
