// Host side of one emission: the record table read under its lock, the ids
// filtered, the script built and handed over, against building the same
// script by hand (the least any emission costs). Run with
// --benchmark_counters_tabular=true; the "ratio" counter is the emission's
// processor time over that baseline's, measured in the same run.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/events/event_router.h"
#include "bridge/events/event_scripts.h"
#include "common/json.h"

namespace {

using namespace corvanel;
using namespace corvanel::bridge;

const json::Value& sample_payload() {
  static const json::Value payload = json::Object{{"width", 800}, {"height", 600}, {"label", "main"}};
  return payload;
}

// Processor time, so that other work on a shared machine does not count.
double cpu_ns() { return static_cast<double>(std::clock()) * 1e9 / CLOCKS_PER_SEC; }

// Processor nanoseconds per bare script build for `ids`.
double baseline_ns(const std::vector<std::uint32_t>& ids) {
  constexpr int rounds = 20000;
  std::size_t sink = 0;
  const double start = cpu_ns();
  for (int i = 0; i < rounds; ++i) {
    const std::string script = emit_script("app://bench", json::write(sample_payload()), ids);
    sink += script.size();
  }
  const double elapsed = cpu_ns() - start;
  benchmark::DoNotOptimize(sink);
  return elapsed / rounds;
}

void EmitToListenersInOneWebView(benchmark::State& state) {
  const auto listeners = static_cast<std::uint32_t>(state.range(0));
  std::size_t handed_bytes = 0;
  EventRouter router([&](const std::string&, const std::string& script) -> Result<void> {
    handed_bytes += script.size();
    return {};
  });
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < listeners; ++i) {
    // Half reach the emission through "Any", half through their window.
    auto id = router.listen({"main", "main"}, "app://bench", i % 2 ? EventAddress::any() : EventAddress::window("main"), i);
    ids.push_back(*id);
  }
  // Listeners of other names, here and in other web views, which the
  // emission passes over.
  for (std::uint32_t i = 0; i < 20; ++i)
    (void)router.listen({"main", "main"}, "app://other" + std::to_string(i), EventAddress::any(), i);
  for (std::uint32_t i = 0; i < 3; ++i)
    (void)router.listen({"side", "side" + std::to_string(i)}, "app://other", EventAddress::any(), i);
  const double start = cpu_ns();
  for (auto _ : state) {
    auto sent = router.emit_to_window("main", "app://bench", sample_payload());
    benchmark::DoNotOptimize(sent);
  }
  const double emission_ns = (cpu_ns() - start) / static_cast<double>(state.iterations());
  const double baseline = baseline_ns(ids);
  state.counters["emission_ns"] = emission_ns;
  state.counters["baseline_ns"] = baseline;
  state.counters["ratio"] = emission_ns / baseline;
  state.counters["emissions"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(handed_bytes);
}
BENCHMARK(EmitToListenersInOneWebView)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
