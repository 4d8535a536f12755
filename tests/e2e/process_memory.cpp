/*
 * Reads this process's memory figures from the Linux /proc files and prints how they changed over
 * a run. MemoryReport takes a trimmed reading and restarts the peak when constructed, then
 * compares a second trimmed reading with the first in report().
 */
#include "process_memory.h"

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace corvanel::e2e {

namespace {

// The field includes its colon; extraction then skips the padding and stops at the unit, so
// "VmRSS:   5120 kB" gives 5120. A missing file or field gives 0.
std::uint64_t status_field_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with(field)) continue;
    std::istringstream fields(line.substr(field.size()));
    std::uint64_t kib = 0;
    fields >> kib;
    return kib;
  }
  return 0;
}

}  // namespace

std::uint64_t resident_kib() { return status_field_kib("VmRSS:"); }
std::uint64_t peak_resident_kib() { return status_field_kib("VmHWM:"); }

void restart_peak() {
  // "5" resets the peak resident set to the current one.
  std::ofstream("/proc/self/clear_refs") << "5";
}

std::uint64_t resident_kib_after_trim() {
  malloc_trim(0);
  return resident_kib();
}

MemoryReport::MemoryReport(std::string name) : name_(std::move(name)), before_kib_(resident_kib_after_trim()) {
  restart_peak();
}

std::int64_t MemoryReport::report(const std::string& extra) {
  const std::uint64_t peak = peak_resident_kib();
  const std::uint64_t after = resident_kib_after_trim();
  // Both readings become signed before the subtraction, so 1000 down to 900 gives -100 and does
  // not wrap.
  const auto growth = static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before_kib_);
  std::printf("[memory] %s: before %llu KiB, peak %llu KiB, after %llu KiB, growth %lld KiB%s%s\n", name_.c_str(),
              static_cast<unsigned long long>(before_kib_), static_cast<unsigned long long>(peak),
              static_cast<unsigned long long>(after),
              static_cast<long long>(growth), extra.empty() ? "" : "; ", extra.c_str());
  std::fflush(stdout);
  return growth;
}

}  // namespace corvanel::e2e
