// The web files built into the executable: asset key to Brotli-compressed
// bytes, with the content-security hashes that apply to HTML pages. Built at
// build time (builtin_assets.h), never changed afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace corvanel::content {

enum class HashDirective { script_src, style_src };

// One hash source: "'sha256-" + standard Base64 of the file's digest + "'".
struct CspHash {
  HashDirective directive = HashDirective::script_src;
  std::string source;
  friend bool operator==(const CspHash&, const CspHash&) = default;
};

// The compressed bytes are not owned: the table lives in static storage (or,
// in tests, in storage that outlives the table). The size after
// decompression, known when the table is built, bounds what a damaged stream
// can make the host allocate, and a stream that decodes to any other length
// counts as damaged.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
  std::size_t size = 0;
};

class EmbeddedAssets {
 public:
  EmbeddedAssets() = default;
  EmbeddedAssets(std::vector<EmbeddedAsset> assets, std::vector<CspHash> global_hashes,
                 std::map<std::string, std::vector<CspHash>, std::less<>> page_hashes = {});

  // The decompressed bytes of the asset with exactly this key, or nothing
  // when there is none or its bytes do not decompress to its size.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // The global hashes followed by those of the HTML page with this key.
  std::vector<CspHash> hashes(std::string_view html_key) const;

  // Every asset with its compressed bytes, in key order.
  const std::vector<EmbeddedAsset>& iterate() const { return assets_; }

  // The start-up hook of an asset store; the built-in table needs none.
  Result<void> setup() const { return {}; }

 private:
  std::vector<EmbeddedAsset> assets_;  // sorted by key
  std::vector<CspHash> global_hashes_;
  std::map<std::string, std::vector<CspHash>, std::less<>> page_hashes_;
};

// Brotli decompression through 4,096-byte input and output buffers; nothing
// when the stream is corrupt, truncated or followed by stray bytes, or when it
// would decompress to more than max_size bytes (a few bytes of Brotli can
// stand for gigabytes).
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed,
                                                           std::size_t max_size);

}  // namespace corvanel::content
