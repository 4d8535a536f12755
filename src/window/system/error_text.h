// Windows error texts, in the two forms the program shows: the I/O form
// "<system message> (os error N)" for a Win32 error code, and the COM form
// "<message> (0xXXXXXXXX)" for an HRESULT. Only Windows code includes this.
#pragma once

#include <cstdint>
#include <string>

namespace corvanel::window::system {

// The system's message for a Win32 error or an HRESULT, inserts ignored,
// trailing white space removed; empty when the system has none.
std::string system_message(std::uint32_t code);

// "<message> (os error <code in decimal>)".
std::string os_error_text(std::uint32_t code);

// "<message> (0x<eight upper-case hex digits>)", or only the parenthesised
// code's digits when there is no message. A description left by the failing
// call's COM error information, when given, takes the system message's place.
std::string hresult_error_text(std::int32_t hresult, const std::string& description = {});

}  // namespace corvanel::window::system
