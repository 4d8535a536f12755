// What tests call besides the entry point (exports.h): the ledger's account,
// and the engine's processes killed from outside, as a crash or the system
// would.
#include "exports.h"

#include <cstring>
#include <string>

#include "com_object.h"
#include "environment.h"

using namespace corvanel::engine_runtime;

ENGINE_RUNTIME_API unsigned long long engine_runtime_checkpoint() { return Ledger::instance().checkpoint(); }

ENGINE_RUNTIME_API int engine_runtime_report(unsigned long long checkpoint, char* buffer, int size) {
  const std::string report = Ledger::instance().report_since(checkpoint);
  if (buffer != nullptr && size > 0) {
    const std::size_t copied = std::min(report.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, report.data(), copied);
    buffer[copied] = '\0';
  }
  return static_cast<int>(report.size());
}

ENGINE_RUNTIME_API int engine_runtime_kill_browser() {
  int killed = 0;
  for (const auto& engine : open_engines()) {
    engine->kill_process(engine->browser_process_id());
    killed = 1;
  }
  return killed;
}

ENGINE_RUNTIME_API int engine_runtime_kill_browser_process(unsigned long browser_process_id) {
  for (const auto& engine : open_engines()) {
    if (browser_process_id == 0 || engine->browser_process_id() != browser_process_id) continue;
    engine->kill_process(browser_process_id);
    return 1;
  }
  return 0;
}

ENGINE_RUNTIME_API int engine_runtime_kill_renderers() {
  int killed = 0;
  for (const auto& engine : open_engines()) {
    for (unsigned long renderer : engine->renderer_process_ids()) {
      engine->kill_process(renderer);
      killed = 1;
    }
  }
  return killed;
}
