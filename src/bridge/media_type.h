// Media types as a Content-Type header writes them: type "/" subtype, then
// parameters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanel::bridge {

struct MediaType {
  std::string essence;  // "type/subtype", lower case
  std::string text;     // the header as given, without surrounding blanks
};

// Nothing when the text is not a media type.
std::optional<MediaType> parse_media_type(std::string_view text);

}  // namespace corvanel::bridge
