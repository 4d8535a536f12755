// UTF-8 (the program's texts) to UTF-16 (the Windows API's) and back. Only
// Windows code includes this.
#pragma once

#include <string>
#include <string_view>

namespace corvanel::system {

// Invalid UTF-8 becomes U+FFFD; unpaired surrogates likewise.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);

}  // namespace corvanel::system
