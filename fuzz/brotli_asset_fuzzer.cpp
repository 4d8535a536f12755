// The built-in asset table with one asset's compressed bytes damaged: the
// first input byte picks the asset, the rest replaces its bytes (the seeds
// are the real compressed assets, so mutations are corrupted, truncated and
// extended streams). Whatever the bytes, the asset is either served with
// exactly its recorded size or counts as missing, and the `bridge` scheme
// then serves the index or, for a damaged index, its 500; never more memory
// than the recorded size.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/asset_scheme.h"
#include "content/builtin_assets.h"
#include "content/embedded_assets.h"
#include "content/mime_type.h"
#include "common/utf8_lossy.h"
#include "fuzz_input.h"

using namespace corvanel;
using namespace corvanel::content;

namespace {

void check(bool holds, int line) {
  if (holds) return;
  std::fprintf(stderr, "brotli_asset_fuzzer.cpp:%d: property broken\n", line);
  std::abort();
}
#define CHECK(holds) check(holds, __LINE__)

struct Original {
  EmbeddedAsset asset;
  std::vector<std::uint8_t> bytes;
};

const std::vector<Original>& originals() {
  static const std::vector<Original> all = [] {
    std::vector<Original> out;
    for (const auto& asset : builtin_assets().iterate()) out.push_back({asset, *builtin_assets().get(asset.key)});
    return out;
  }();
  return all;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& all = originals();
  const Original& target = all[data[0] % all.size()];
  const std::span<const std::uint8_t> damaged(data + 1, size - 1);
  const bool unchanged = std::ranges::equal(damaged, target.asset.compressed);

  std::vector<EmbeddedAsset> entries;
  for (const auto& original : all) {
    entries.push_back(original.asset);
    if (original.asset.key == target.asset.key) entries.back().compressed = damaged;
  }
  const EmbeddedAssets table(std::move(entries), {});

  const auto got = table.get(target.asset.key);
  if (got) CHECK(got->size() == target.asset.size);
  if (unchanged) CHECK(got && *got == target.bytes);

  // What a page sees when it asks for that asset.
  const AssetScheme scheme(table, AssetSchemeSettings{"http://bridge.localhost", {}, false, {}});
  http::Request request;
  request.method = "GET";
  request.uri = "bridge://localhost" + std::string(target.asset.key);
  const http::Response response = scheme.answer(request);
  const std::string body = text_of(response.body);
  const bool is_index = target.asset.key == "/index.html";
  if (got) {
    CHECK(response.status == 200);
    CHECK(body == (target.asset.key.ends_with(".html") ? decode_utf8_lossy(*got) : text_of(*got)));
  } else if (!is_index) {
    CHECK(response.status == 200);
    static const std::string index = text_of(*builtin_assets().get("/index.html"));
    CHECK(body == index);
    // Typed by the path asked for, as any answer is.
    CHECK(response.headers.get("Content-Type") == mime_type(response.body, target.asset.key.substr(1)));
  } else {
    CHECK(response.status == 500);
    CHECK(response.headers.get("Content-Type") == "text/plain");
    CHECK(body == "asset not found: index.html");
  }

  // The decoder alone, with a limit well under what the stream may claim.
  constexpr std::size_t limit = 64 * 1024;
  if (const auto out = brotli_decompress(damaged, limit)) CHECK(out->size() <= limit);
  return 0;
}
