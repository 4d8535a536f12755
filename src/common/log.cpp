/*
 * Holds one sink for the whole process, empty until set_sink fills it; record passes its arguments
 * on, or drops them when there is none.
 */
#include "common/log.h"

#include <utility>

namespace corvanel::log {
namespace {
Sink& current_sink() {
  static Sink sink;
  return sink;
}
}  // namespace

void set_sink(Sink sink) { current_sink() = std::move(sink); }

bool has_sink() { return static_cast<bool>(current_sink()); }

void record(Level level, std::string_view target, std::string_view message) {
  if (auto& sink = current_sink()) sink(level, target, message);
}

}  // namespace corvanel::log
