// Host side of one emission: the record table read under its lock, the ids
// filtered, the script built and handed over, against building the same
// script by hand (the least any emission costs), alternated in one run.
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/events/event_router.h"
#include "bridge/events/event_scripts.h"
#include "common/json.h"
#include "paired_runs.h"

namespace {

using namespace corvanel;
using namespace corvanel::bridge;

const json::Value& sample_payload() {
  static const json::Value payload = json::Object{{"width", 800}, {"height", 600}, {"label", "main"}};
  return payload;
}

}  // namespace

int main() {
  const std::uint32_t counts[] = {1, 10, 100, 1000};
  std::size_t sink = 0;
  bench::print_header();
  for (const std::uint32_t listeners : counts) {
    EventRouter router([&](const std::string&, const std::string& script) -> Result<void> {
      sink += script.size();
      return {};
    });
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < listeners; ++i) {
      // Half reach the emission through "Any", half through their window.
      const EventAddress address = i % 2 ? EventAddress::any() : EventAddress::window("main");
      auto id = router.listen({"main", "main"}, "app://bench", address, i);
      ids.push_back(*id);
    }
    // Listeners of other names, here and in other web views, which the
    // emission passes over.
    for (std::uint32_t i = 0; i < 20; ++i)
      (void)router.listen({"main", "main"}, "app://other" + std::to_string(i), EventAddress::any(), i);
    for (std::uint32_t i = 0; i < 3; ++i)
      (void)router.listen({"side", "side" + std::to_string(i)}, "app://other", EventAddress::any(), i);
    const bench::Paired paired = bench::alternate(
        [&] { sink += router.emit_to_window("main", "app://bench", sample_payload()).ok(); },
        [&] { sink += emit_script("app://bench", json::write(sample_payload()), ids).size(); });
    bench::print_times("emission to " + std::to_string(listeners) + " listeners in one web view", paired);
  }
  return sink == 0;
}
