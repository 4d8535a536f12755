// Operating-system error texts, in the two forms the program shows: the I/O
// form "<system message> (os error N)" for an error number, and the COM form
// "<message> (0xXXXXXXXX)" for an HRESULT. The message lookups exist only in
// the Windows build; the formatting is the same everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanel::system {

// "<message> (os error <code in decimal>)".
std::string os_error_text(std::string_view message, long long code);

// "<message> (0x<eight upper-case hex digits>)", or only the code's digits
// when there is no message.
std::string com_error_text(std::string_view message, std::int32_t hresult);

// The system's message for a Win32 error or an HRESULT, inserts ignored,
// trailing white space removed; empty when the system has none. Windows only.
std::string system_message(std::uint32_t code);

// os_error_text with the system's message for a Win32 error. Windows only.
std::string os_error_text(std::uint32_t code);

// com_error_text with the system's message, or with a description left by
// the failing call's COM error information when one is given. Windows only.
std::string hresult_error_text(std::int32_t hresult, const std::string& description = {});

}  // namespace corvanel::system
