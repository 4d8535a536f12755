/*
 * Turns a request URI into a table key in three steps: the raw path is cut out first, then
 * percent-decoded, then split into segments, so an encoded separator such as %2F still separates
 * in the key.
 */
#include "content/asset_path.h"

#include "common/percent_encoding.h"
#include "common/utf8_lossy.h"

namespace corvanel::content {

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
  // "a\./b" has become "/a/b/" by now and loses the last slash; the bare "/" of an empty path
  // stays.
  if (key != "/") key.pop_back();
  return key;
}

}  // namespace corvanel::content
