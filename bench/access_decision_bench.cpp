// One access decision (classify the origin, check the list under its lock,
// decide) in nanoseconds, beside what it is made of: one lookup in a map of
// the same 87 names, one uncontended lock, one match of the label "main".
#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <string>

#include "commands/access/access_decision.h"
#include "commands/access/builtin_access_list.h"

namespace {

using namespace corvanel;
using namespace corvanel::commands;

const AccessList& access_list() {
  static const AccessList list = build_builtin_access_list().value();
  return list;
}

Url url_of(const char* text) { return parse_url(text).value(); }

void decision(benchmark::State& state, const char* command, const char* url_text) {
  const AccessList& list = access_list();
  const LocalOrigins local = default_local_origins();
  const Url url = url_of(url_text);
  const std::string window = "main";
  for (auto _ : state) {
    auto result = decide_access(list, command, window, window, url, local);
    benchmark::DoNotOptimize(result);
  }
}

void BM_Decision_LocalGranted(benchmark::State& state) {
  decision(state, "plugin:window|title", "http://bridge.localhost");
}
void BM_Decision_RemoteRefused(benchmark::State& state) {
  decision(state, "plugin:window|title", "https://app.corvanel.example/app/index.html");
}
void BM_Decision_ApplicationCommand(benchmark::State& state) {
  decision(state, "greet", "https://app.corvanel.example/app/index.html");
}

void BM_Hook_LocalGranted(benchmark::State& state) {
  const AccessHook hook = make_access_hook(access_list());
  const Url url = url_of("http://bridge.localhost");
  const std::string window = "main";
  for (auto _ : state) {
    auto result = hook("plugin:window|title", window, window, url);
    benchmark::DoNotOptimize(result);
  }
}

// The baseline: the parts the decision cannot do without.
void BM_Baseline_LookupLockMatch(benchmark::State& state) {
  std::map<std::string, int, std::less<>> names;
  for (const auto& [name, entries] : access_list().allowed_commands()) names.emplace(name, 1);
  std::mutex mutex;
  const WildcardPattern main = WildcardPattern::compile("main").value();
  const std::string label = "main";
  for (auto _ : state) {
    std::lock_guard guard(mutex);
    auto found = names.find(std::string_view("plugin:window|title"));
    bool matched = main.matches(label);
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(matched);
  }
}

BENCHMARK(BM_Baseline_LookupLockMatch);
BENCHMARK(BM_Decision_LocalGranted);
BENCHMARK(BM_Decision_RemoteRefused);
BENCHMARK(BM_Decision_ApplicationCommand);
BENCHMARK(BM_Hook_LocalGranted);

// Prints each decision's time as a multiple of the baseline after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const double ns = run.GetAdjustedCPUTime();
      if (run.benchmark_name() == "BM_Baseline_LookupLockMatch") baseline_ = ns;
      results_.emplace_back(run.benchmark_name(), ns);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ns] : results_) {
      std::printf("%-34s %8.1f ns  %5.2fx baseline\n", name.c_str(), ns, baseline_ > 0 ? ns / baseline_ : 0.0);
    }
  }

 private:
  double baseline_ = 0;
  std::vector<std::pair<std::string, double>> results_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
