// Building the BuiltinContext happens once per start, on the context thread;
// it should cost microseconds. The baseline is a default-constructed context
// with one default window, the allocation floor the real build adds its URLs,
// version and icon to.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "builtin_context.h"

namespace {

void BM_BaselineEmptyContext(benchmark::State& state) {
  for (auto _ : state) {
    corvanel::BuiltinContext context;
    context.config.windows.emplace_back();
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_BaselineEmptyContext)->Unit(benchmark::kMicrosecond);

void BM_BuildBuiltinContext(benchmark::State& state) {
  for (auto _ : state) {
    auto context = corvanel::build_builtin_context();
    if (!context.ok()) {
      state.SkipWithError(context.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_BuildBuiltinContext)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then the build's cost as a ratio to the baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.iterations > 0) cpu_us_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto baseline = cpu_us_.find("BM_BaselineEmptyContext");
    const auto build = cpu_us_.find("BM_BuildBuiltinContext");
    if (baseline != cpu_us_.end() && build != cpu_us_.end() && baseline->second > 0) {
      std::printf("building the context: %.2f us CPU, %.1fx the empty-context baseline (%.2f us)\n", build->second,
                  build->second / baseline->second, baseline->second);
    }
  }

 private:
  std::map<std::string, double> cpu_us_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
