/*
 * Determines a file's MIME type from its content and falls back to the suffix of its path.
 * sniff_mime_type tries the fixed signature table first, then the formats that need more than one
 * test, and HTML last. The types returned are views of string literals, so they stay valid for the
 * life of the program.
 */
#include "content/mime_type.h"

#include <array>

namespace corvanel::content {
namespace {

using Bytes = std::span<const std::uint8_t>;
using namespace std::string_view_literals;

// Content that ends before the prefix would is no match, which also keeps the loop inside the
// span.
bool starts_with(Bytes content, std::string_view prefix, std::size_t at = 0) {
  if (content.size() < at + prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The cast matters where char is signed: '\x89' would be -119 there and never equal the byte
    // 137.
    if (content[at + i] != static_cast<std::uint8_t>(prefix[i])) return false;
  }
  return true;
}

struct Signature {
  // Needs the sv suffix where it holds zero bytes. Made from a plain literal, "\x00\x00\x01\x00"
  // would end at its first zero and be empty, and an empty prefix matches any content.
  std::string_view prefix;
  // Nonzero when the mark follows other data, as "ftyp" does at byte 4.
  std::size_t offset;
  std::string_view type;
};

// Fixed magic numbers of the common binary formats.
constexpr std::array signatures{
    Signature{"\x89PNG\r\n\x1A\n"sv, 0, "image/png"},
    Signature{"\xFF\xD8\xFF"sv, 0, "image/jpeg"},
    Signature{"GIF87a"sv, 0, "image/gif"},
    Signature{"GIF89a"sv, 0, "image/gif"},
    Signature{"\x00\x00\x01\x00"sv, 0, "image/vnd.microsoft.icon"},
    Signature{"II*\x00"sv, 0, "image/tiff"},
    Signature{"MM\x00*"sv, 0, "image/tiff"},
    Signature{"wOFF"sv, 0, "font/woff"},
    Signature{"wOF2"sv, 0, "font/woff2"},
    Signature{"\x00\x01\x00\x00\x00"sv, 0, "font/ttf"},
    Signature{"OTTO"sv, 0, "font/otf"},
    Signature{"%PDF-"sv, 0, "application/pdf"},
    Signature{"PK\x03\x04"sv, 0, "application/zip"},
    Signature{"\x1F\x8B\x08"sv, 0, "application/gzip"},
    Signature{"\xFD" "7zXZ\x00"sv, 0, "application/x-xz"},
    Signature{"7z\xBC\xAF\x27\x1C"sv, 0, "application/x-7z-compressed"},
    Signature{"Rar!\x1A\x07"sv, 0, "application/vnd.rar"},
    Signature{"\x00" "asm"sv, 0, "application/wasm"},
    Signature{"\x7F" "ELF"sv, 0, "application/x-executable"},
    Signature{"MZ"sv, 0, "application/vnd.microsoft.portable-executable"},
    Signature{"ID3"sv, 0, "audio/mpeg"},
    Signature{"OggS"sv, 0, "audio/ogg"},
    Signature{"fLaC"sv, 0, "audio/x-flac"},
    Signature{"\x1A\x45\xDF\xA3"sv, 0, "video/webm"},
    Signature{"ftyp"sv, 4, "video/mp4"},
};

// Written in upper case, because is_html raises only the letters of the content before it
// compares.
constexpr std::array<std::string_view, 17> html_signatures{
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",   "<BODY",   "<BR", "<P",    "<!--"};

// Tab, line feed, form feed, carriage return and space; the vertical tab (0x0B) does not count.
bool is_white(std::uint8_t byte) {
  return byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x20;
}

// Changes ASCII letters only, whatever the locale; bytes from 0x80 up pass through unchanged.
std::uint8_t upper(std::uint8_t byte) { return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte; }

// As browsers sniff: after leading white space, one of the tags, compared
// without regard to letter case, ended by a blank or ">" (so "<B" does not
// claim "<BUTTON" or "<Base64...").
bool is_html(Bytes content) {
  std::size_t start = 0;
  while (start < content.size() && is_white(content[start])) ++start;
  for (const std::string_view tag : html_signatures) {
    // start never exceeds the size, so the subtraction cannot wrap. Empty or all-blank content
    // leaves 0 bytes, and each tag is skipped.
    if (content.size() - start < tag.size()) continue;
    bool equal = true;
    for (std::size_t i = 0; i < tag.size() && equal; ++i) {
      equal = upper(content[start + i]) == static_cast<std::uint8_t>(tag[i]);
    }
    if (!equal) continue;
    const std::size_t end = start + tag.size();
    // A tag that ends the content counts as well. "<br>" first fits "<B", but an "r" stands where
    // the tag should end, so the search goes on until "<BR" accepts it.
    if (end == content.size() || content[end] == ' ' || content[end] == '>') return true;
  }
  return false;
}

// A RIFF file holds its length in bytes 4 to 7 and its form from byte 8, so the two marks are
// tested apart and the length is ignored.
bool is_riff(Bytes content, std::string_view form) {
  return starts_with(content, "RIFF") && starts_with(content, form, 8);
}

}  // namespace

std::optional<std::string_view> sniff_mime_type(Bytes content) {
  for (const Signature& signature : signatures) {
    if (starts_with(content, signature.prefix, signature.offset)) return signature.type;
  }
  // Short magic numbers that plain text could begin with need more proof.
  if (starts_with(content, "BM") && content.size() >= 10 && content[6] == 0 && content[7] == 0 &&
      content[8] == 0 && content[9] == 0) {
    // Bytes 6 to 9 are the reserved fields of a bitmap header; text that begins with "BM" has
    // characters there, not zeros.
    return "image/bmp";
  }
  // The digit after "BZh" is the block size of a bzip2 stream, from 1 to 9.
  if (starts_with(content, "BZh") && content.size() >= 4 && content[3] >= '1' && content[3] <= '9') {
    return "application/x-bzip2";
  }
  if (is_riff(content, "WEBP")) return "image/webp";
  if (is_riff(content, "WAVE")) return "audio/wav";
  if (is_riff(content, "AVI ")) return "video/x-msvideo";
  if (is_html(content)) return "text/html";
  return std::nullopt;
}

std::string_view mime_type_of_suffix(std::string_view path) {
  // Searches the whole path, not just its last segment: "a.b/readme" gives the suffix "b/readme",
  // which fits no entry and ends as text/html.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view suffix = path.substr(dot + 1);
  struct Entry {
    std::string_view suffix;
    std::string_view type;
  };
  static constexpr std::array table{
      Entry{"bin", "application/octet-stream"},
      Entry{"css", "text/css"},
      Entry{"less", "text/css"},
      Entry{"sass", "text/css"},
      Entry{"styl", "text/css"},
      Entry{"csv", "text/csv"},
      Entry{"html", "text/html"},
      Entry{"ico", "image/vnd.microsoft.icon"},
      Entry{"js", "text/javascript"},
      Entry{"mjs", "text/javascript"},
      Entry{"json", "application/json"},
      Entry{"jsonld", "application/ld+json"},
      Entry{"mp4", "video/mp4"},
      Entry{"rtf", "application/rtf"},
      Entry{"svg", "image/svg+xml"},
      Entry{"txt", "text/plain"},
  };
  // Compared exactly, letter case included, so "ICO" finds no entry.
  for (const Entry& entry : table) {
    if (entry.suffix == suffix) return entry.type;
  }
  return "text/html";
}

std::string_view mime_type(Bytes content, std::string_view path) {
  if (!path.ends_with(".svg")) {
    // Content wins over the name: a PNG stored as "a.txt" is served as image/png, while a
    // stylesheet that fits no signature gets text/css from its suffix.
    if (const auto sniffed = sniff_mime_type(content); sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return mime_type_of_suffix(path);
}

}  // namespace corvanel::content
