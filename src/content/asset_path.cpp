#include "content/asset_path.h"

#include "content/utf8_lossy.h"

namespace corvanel::content {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::string_view request_path(std::string_view uri) {
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (!uri.starts_with(local_uri_prefix)) return {};
  return uri.substr(local_uri_prefix.size());
}

std::string asset_path(std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = decode_utf8_lossy(percent_decode(request_path));
  if (path.empty()) return "index.html";
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

std::string asset_key(std::string_view path) {
  std::string key = "/";
  key.reserve(path.size() + 2);
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::string_view segment =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!segment.empty() && segment != ".") {
      key += segment;
      key += '/';
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (key != "/") key.pop_back();
  return key;
}

}  // namespace corvanel::content
