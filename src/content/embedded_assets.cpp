/*
 * Looks up compressed files by key in a vector that the constructor sorts once, and unpacks them
 * on each request, so nothing decompressed is kept between calls. get() finds the entry by binary
 * search and hands its recorded size to brotli_decompress as the output limit. hashes() joins the
 * global list with that of one page.
 */
#include "content/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace corvanel::content {

EmbeddedAssets::EmbeddedAssets(std::vector<EmbeddedAsset> assets, std::vector<CspHash> global_hashes,
                               std::map<std::string, std::vector<CspHash>, std::less<>> page_hashes)
    : assets_(std::move(assets)), global_hashes_(std::move(global_hashes)), page_hashes_(std::move(page_hashes)) {
  // The binary search in get() depends on this order. If two assets share a key, get() sees only
  // one of them, and the sort does not promise which.
  std::ranges::sort(assets_, {}, &EmbeddedAsset::key);
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
  const auto found = std::ranges::lower_bound(assets_, key, {}, &EmbeddedAsset::key);
  // lower_bound gives the first key not less than the one asked for, so a missing key lands on its
  // successor and needs the equality test.
  if (found == assets_.end() || found->key != key) return std::nullopt;
  auto bytes = brotli_decompress(found->compressed, found->size);
  // The limit only stops output that is too long; a stream that ends cleanly but short is caught
  // here.
  if (!bytes || bytes->size() != found->size) return std::nullopt;
  return bytes;
}

std::vector<CspHash> EmbeddedAssets::hashes(std::string_view html_key) const {
  std::vector<CspHash> all = global_hashes_;
  if (const auto page = page_hashes_.find(html_key); page != page_hashes_.end()) {
    all.insert(all.end(), page->second.begin(), page->second.end());
  }
  return all;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed,
                                                           std::size_t max_size) {
  constexpr std::size_t buffer_size = 4096;
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(compressed.size());
  std::array<std::uint8_t, buffer_size> buffer;
  std::size_t offset = 0;
  for (;;) {
    // The input goes in at most one buffer's worth at a time.
    std::size_t available_in = std::min(buffer_size, compressed.size() - offset);
    const std::uint8_t* next_in = compressed.data() + offset;
    BrotliDecoderResult result;
    // A full output buffer does not mean the input is used up, so the same input goes round until
    // the decoder stops asking for room.
    do {
      std::size_t available_out = buffer.size();
      std::uint8_t* next_out = buffer.data();
      result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                             nullptr);
      const auto produced = static_cast<std::size_t>(next_out - buffer.data());
      // The subtraction cannot wrap, since out never grows past max_size. With a limit of 10 and 8
      // bytes held, 3 more are refused.
      if (produced > max_size - out.size()) return std::nullopt;
      out.insert(out.end(), buffer.data(), next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    offset = static_cast<std::size_t>(next_in - compressed.data());

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (offset != compressed.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (offset == compressed.size()) return std::nullopt;  // truncated
        break;
      default:
        return std::nullopt;
    }
  }
}

}  // namespace corvanel::content
