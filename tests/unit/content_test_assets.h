// Asset tables for tests: files given as text, compressed here, owned by the
// fixture so that the table's views stay valid.
#pragma once

#include <brotli/encode.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "content/embedded_assets.h"

namespace corvanel::content::testing {

inline std::vector<std::uint8_t> brotli_compress(std::string_view bytes, int quality = BROTLI_MAX_QUALITY) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
  std::vector<std::uint8_t> out(size);
  BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data());
  out.resize(size);
  return out;
}

using Files = std::map<std::string, std::string>;

// Bytes stored as they are (not compressed), with the size after
// decompression that the table records for them.
struct RawAsset {
  std::string key;
  std::vector<std::uint8_t> bytes;
  std::size_t size = 0;
};

class OwnedAssets {
 public:
  // Files by key, compressed here, and raw assets as they are.
  explicit OwnedAssets(const Files& files,
                       const std::vector<RawAsset>& raw = {},
                       std::vector<CspHash> global_hashes = {},
                       std::map<std::string, std::vector<CspHash>, std::less<>> page_hashes = {}) {
    std::vector<EmbeddedAsset> entries;
    for (const auto& [key, text] : files) {
      keys_.push_back(key);
      bytes_.push_back(brotli_compress(text));
      entries.push_back({keys_.back(), bytes_.back(), text.size()});
    }
    for (const auto& asset : raw) {
      keys_.push_back(asset.key);
      bytes_.push_back(asset.bytes);
      entries.push_back({keys_.back(), bytes_.back(), asset.size});
    }
    assets_ = EmbeddedAssets(std::move(entries), std::move(global_hashes), std::move(page_hashes));
  }
  OwnedAssets(const OwnedAssets&) = delete;
  OwnedAssets& operator=(const OwnedAssets&) = delete;

  const EmbeddedAssets& assets() const { return assets_; }

 private:
  std::deque<std::string> keys_;  // a deque keeps addresses stable as it grows
  std::deque<std::vector<std::uint8_t>> bytes_;
  EmbeddedAssets assets_;
};

}  // namespace corvanel::content::testing
