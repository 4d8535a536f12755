// Serving the welcome page's script bundle through the `bridge` scheme
// (lookup, decompression through 4 KiB buffers, type detection, response)
// against libbrotli's one-shot decompression of the same bytes, in the same
// run. Prints both throughputs and their ratio.

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "content/asset_scheme.h"
#include "content/builtin_assets.h"

namespace {

using namespace corvanel;

constexpr std::string_view bundle_key = "/assets/index-BqZQHeuo.js";

std::span<const std::uint8_t> compressed_bundle() {
  for (const auto& asset : content::builtin_assets().iterate()) {
    if (asset.key == bundle_key) return asset.compressed;
  }
  std::abort();
}

void serve_bundle(benchmark::State& state) {
  content::AssetSchemeSettings settings;
  settings.window_origin = "https://app.corvanel.example";
  const content::AssetScheme scheme(content::builtin_assets(), settings);
  http::Request request{"GET", "bridge://localhost/assets/index-BqZQHeuo.js?v=1", {}, {}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto response = scheme.answer(request);
    bytes = response.body.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void raw_brotli(benchmark::State& state) {
  const auto compressed = compressed_bundle();
  const auto expected = content::builtin_assets().get(bundle_key);
  std::vector<std::uint8_t> out(expected->size());
  for (auto _ : state) {
    std::size_t size = out.size();
    if (BrotliDecoderDecompress(compressed.size(), compressed.data(), &size, out.data()) !=
        BROTLI_DECODER_RESULT_SUCCESS) {
      state.SkipWithError("decompression failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

BENCHMARK(serve_bundle)->MinTime(1.0);
BENCHMARK(raw_brotli)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) rates_[run.benchmark_name()] = found->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double served = rates_["serve_bundle/min_time:1.000"];
    const double raw = rates_["raw_brotli/min_time:1.000"];
    if (served > 0 && raw > 0) {
      std::printf("\nscript bundle (%zu bytes compressed): served %.1f MB/s, raw brotli %.1f MB/s, ratio %.2f\n",
                  compressed_bundle().size(), served / 1e6, raw / 1e6, served / raw);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
