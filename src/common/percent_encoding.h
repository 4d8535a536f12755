// Percent-encoding and -decoding of URL components, byte by byte. Encoding
// works on UTF-8: every byte above 0x7E is in every set, so a multi-byte code
// point comes out as one escape per byte.
#pragma once

#include <string>
#include <string_view>

namespace corvanel {

// The sets of bytes that URL parsing escapes, each a superset of the one
// before it unless noted.
enum class PercentEncodeSet {
  c0_control,     // C0 controls and bytes above 0x7E
  fragment,       // c0_control, space, " < > `
  query,          // c0_control, space, " # < >
  special_query,  // query and '
  path,           // query and ? ^ ` { }
  userinfo,       // path and / : ; = @ [ \ ] |
  component,      // userinfo and $ % & + , (a query parameter's value)
};

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set);

// Appends byte, escaped as "%XX" (upper-case hex) when it is in set.
void percent_encode_byte_to(std::string& out, unsigned char byte, PercentEncodeSet set);
void percent_encode_to(std::string& out, std::string_view text, PercentEncodeSet set);
std::string percent_encode(std::string_view text, PercentEncodeSet set);

// Replaces every "%" followed by two hex digits with that byte; any other "%"
// stays as it is. The result is bytes: it is not checked to be UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace corvanel
