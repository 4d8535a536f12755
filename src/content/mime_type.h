// The MIME type of a served asset: by its leading bytes first, by the suffix
// of its path when the bytes say nothing (or only "text/plain").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace corvanel::content {

// The type that the content's leading bytes announce, if any signature fits.
std::optional<std::string_view> sniff_mime_type(std::span<const std::uint8_t> content);

// The type from the text after the last "." of the path; "text/html" for an
// unknown suffix or none.
std::string_view mime_type_of_suffix(std::string_view path);

// An ".svg" path is never sniffed: an SVG file may well begin with markup
// that looks like HTML.
std::string_view mime_type(std::span<const std::uint8_t> content, std::string_view path);

}  // namespace corvanel::content
