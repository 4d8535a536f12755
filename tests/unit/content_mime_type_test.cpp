/*
 * Checks how mime_type picks a content type from the bytes of a file and its path. An .svg path
 * decides at once. Otherwise a known signature in the content wins over the suffix, and text/html
 * is the default for a suffix outside the table.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/mime_type.h"

namespace corvanel::content {
namespace {

using namespace std::string_literals;

// Passes the size along with the bytes, so content with null bytes in it is seen whole.
std::string_view type_of(std::string_view content, std::string_view path) {
  return mime_type(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()), path);
}

TEST(ContentMimeType, SuffixTable) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"a.bin", "application/octet-stream"}, {"a.css", "text/css"},     {"a.less", "text/css"},
      {"a.sass", "text/css"},                {"a.styl", "text/css"},    {"a.csv", "text/csv"},
      {"a.html", "text/html"},               {"a.ico", "image/vnd.microsoft.icon"},
      {"a.js", "text/javascript"},           {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},        {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},                {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},            {"a.txt", "text/plain"},
      // Exact comparison, the last "." of the whole path, and a default.
      {"a.JS", "text/html"},                 {"a.wasm", "text/html"},   {"noext", "text/html"},
      {"dir.js/file", "text/html"},          {"archive.tar.css", "text/css"},
      {"some/client/route", "text/html"},
  };
  // "plain words" matches no signature, so the suffix alone decides.
  for (const auto& c : cases) EXPECT_EQ(type_of("plain words", c.path), c.type) << c.path;
}

TEST(ContentMimeType, SignatureWinsOverSuffix) {
  // Some signatures do not start at the first byte: "ftyp" stands at offset 4, and "WEBP" at
  // offset 8, after "RIFF" and four size bytes. "<button>" begins like "<b" but goes on with a
  // letter, so it is not taken for that tag, and "BMW" shows that the letters BM are not enough
  // for a bitmap. The s suffix and the length of 8 keep null bytes in the literals.
  struct Case {
    std::string content;
    const char* path;
    const char* type;
  } cases[] = {
      {"\x89PNG\r\n\x1A\n....", "logo.js", "image/png"},
      {"\xFF\xD8\xFF\xE0", "photo.txt", "image/jpeg"},
      {"GIF89a", "a.css", "image/gif"},
      {std::string("\0asm\1\0\0\0", 8), "a.bin", "application/wasm"},
      {"%PDF-1.7", "a.json", "application/pdf"},
      {"wOF2....", "font.css", "font/woff2"},
      {"RIFF\0\0\0\0WEBPVP8 "s, "a.bin", "image/webp"},
      {"....ftypisom", "a.bin", "video/mp4"},
      {"BM\x10\0\0\0\0\0\0\0"s, "a.txt", "image/bmp"},
      // The HTML signatures, any case, after white space, ended by " " or ">".
      {"<!DOCTYPE html>", "page.js", "text/html"},
      {" \t\r\n<html lang=en>", "page.css", "text/html"},
      {"<Script>", "a.txt", "text/html"},
      {"<b>", "a.txt", "text/html"},
      {"<!-- note -->", "a.css", "text/html"},
      {"<p", "a.txt", "text/html"},
      // Not HTML: a longer tag name, no tag at all, leading text.
      {"<button>", "a.txt", "text/plain"},
      {"<svg xmlns='x'>", "a.txt", "text/plain"},
      {"x<html>", "a.js", "text/javascript"},
      {"BMW", "a.txt", "text/plain"},
      {"", "a.css", "text/css"},
      // An SVG path is never sniffed, whatever its bytes.
      {"<html>", "logo.svg", "image/svg+xml"},
      {"\x89PNG\r\n\x1A\n", "logo.svg", "image/svg+xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(type_of(c.content, c.path), c.type) << c.content << " " << c.path;
}

}  // namespace
}  // namespace corvanel::content
