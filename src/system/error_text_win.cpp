/*
 * Looks up system messages with FormatMessageW and hands them to the portable formatters, which
 * append the code.
 */
#include <windows.h>

#include "system/error_text.h"
#include "system/wide_text.h"

namespace corvanel::system {

std::string system_message(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call takes the address of a pointer and stores its own
  // allocation there, hence the cast; LocalFree must release it.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return {};
  std::wstring message(buffer, length);
  LocalFree(buffer);
  // System messages usually end in a line break, which would split the text from the code appended
  // after it.
  while (!message.empty() && (message.back() == L' ' || message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L'\t')) {
    message.pop_back();
  }
  return to_utf8(message);
}

std::string os_error_text(std::uint32_t code) { return os_error_text(system_message(code), static_cast<long long>(code)); }

std::string hresult_error_text(std::int32_t hresult, const std::string& description) {
  return com_error_text(description.empty() ? system_message(static_cast<std::uint32_t>(hresult)) : description,
                        hresult);
}

}  // namespace corvanel::system
