// Serving the welcome page's script bundle through the `bridge` scheme
// (lookup, decompression through 4 KiB buffers, type detection, response)
// against libbrotli's one-shot decompression of the same bytes, alternated
// in one run.
#include <brotli/decode.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "content/asset_scheme.h"
#include "content/builtin_assets.h"
#include "paired_runs.h"

namespace {

using namespace corvanel;

constexpr std::string_view bundle_key = "/assets/index-BqZQHeuo.js";

std::span<const std::uint8_t> compressed_bundle() {
  for (const auto& asset : content::builtin_assets().iterate()) {
    if (asset.key == bundle_key) return asset.compressed;
  }
  std::abort();
}

}  // namespace

int main() {
  content::AssetSchemeSettings settings;
  settings.window_origin = "https://app.corvanel.example";
  const content::AssetScheme scheme(content::builtin_assets(), settings);
  const http::Request request{"GET", "bridge://localhost/assets/index-BqZQHeuo.js?v=1", {}, {}};
  const auto compressed = compressed_bundle();
  const auto expected = content::builtin_assets().get(bundle_key);
  std::vector<std::uint8_t> out(expected->size());
  std::size_t sink = 0;
  bool failed = false;

  bench::print_header();
  const bench::Paired paired = bench::alternate(
      [&] { sink += scheme.answer(request).body.size(); },
      [&] {
        std::size_t size = out.size();
        failed |= BrotliDecoderDecompress(compressed.size(), compressed.data(), &size, out.data()) !=
                  BROTLI_DECODER_RESULT_SUCCESS;
        sink += size;
      },
      7, 100e6);
  if (failed) {
    std::printf("decompression failed\n");
    return 1;
  }
  // At least nine tenths of the library's own speed: a time ratio of 1.11.
  bench::print_times("serving the script bundle (" + std::to_string(out.size()) + " bytes) vs one-shot brotli", paired,
                     bench::ratio_at_most(1.11));
  return sink == 0;
}
