// Building the BuiltinContext happens once per start, on the context thread;
// it should cost microseconds. The baseline is a default-constructed context
// with one default window, the allocation floor the real build adds its URLs,
// version, access list and icon to.
#include "builtin_context.h"
#include "paired_runs.h"

int main() {
  using namespace corvanel;
  std::size_t sink = 0;
  bool failed = false;
  bench::print_header();
  const bench::Paired paired = bench::alternate(
      [&] {
        auto context = build_builtin_context();
        if (!context.ok()) {
          failed = true;
          return;
        }
        sink += context->config.windows.size();
      },
      [&] {
        BuiltinContext context;
        context.config.windows.emplace_back();
        sink += context.config.windows.size();
      });
  if (failed) {
    std::printf("the built-in context did not build\n");
    return 1;
  }
  bench::print_times("building the BuiltinContext", paired, {10'000});
  return sink == 0;
}
