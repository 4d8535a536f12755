// What tests call besides the entry point (exports.h): the ledger's account,
// and the engine's processes killed from outside, as a crash or the system
// would.
#include "exports.h"

#include <simdjson.h>

#include <cstring>
#include <string>

#include "com_object.h"
#include "environment.h"

namespace corvanel::engine_runtime {
namespace {

// Runs the thread's messages until done or ten seconds: the engine's reply
// arrives through them.
bool pump_until(const bool& done) {
  const ULONGLONG deadline = GetTickCount64() + 10000;
  while (!done && GetTickCount64() < deadline) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!done) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return done;
}

}  // namespace
}  // namespace corvanel::engine_runtime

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

// The renderers are those the engine itself lists as such.
ENGINE_RUNTIME_API int engine_runtime_kill_renderers() {
  int killed = 0;
  for (const auto& engine : open_engines()) {
    bool answered = false;
    std::vector<unsigned long> renderers;
    engine->send("", "SystemInfo.getProcessInfo", "{}", [&](const Reply& reply) {
      answered = true;
      simdjson::dom::array processes;
      if (!reply.ok() || reply.result["processInfo"].get(processes) != simdjson::SUCCESS) return;
      for (Element process : processes) {
        std::string_view type;
        std::int64_t id = 0;
        if (process["type"].get(type) == simdjson::SUCCESS && type == "renderer" &&
            process["id"].get(id) == simdjson::SUCCESS) {
          renderers.push_back(static_cast<unsigned long>(id));
        }
      }
    });
    if (!pump_until(answered)) continue;
    for (unsigned long renderer : renderers) engine->kill_process(renderer);
    if (!renderers.empty()) killed = 1;
  }
  return killed;
}
