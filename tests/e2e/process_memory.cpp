/*
 * Resident memory is read once when a report object is built and again when it reports, so the
 * object has to be built before the work it measures.
 */
#include "process_memory.h"

#include <cstdio>

namespace corvanel::e2e {

MemoryReport::MemoryReport(std::string name) : name_(std::move(name)), before_kib_(resident_kib_after_trim()) {
  restart_peak();
}

std::int64_t MemoryReport::report(const std::string& extra) {
  const std::uint64_t peak = peak_resident_kib();
  const std::uint64_t after = resident_kib_after_trim();
  // Both readings are unsigned, so they are converted before subtracting: 5000 KiB before and 4200
  // after give -800, not a huge positive number.
  const auto growth = static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before_kib_);
  std::printf("[memory] %s: before %llu KiB, peak %llu KiB, after %llu KiB, growth %lld KiB%s%s\n", name_.c_str(),
              static_cast<unsigned long long>(before_kib_), static_cast<unsigned long long>(peak),
              static_cast<unsigned long long>(after),
              static_cast<long long>(growth), extra.empty() ? "" : "; ", extra.c_str());
  std::fflush(stdout);
  return growth;
}

}  // namespace corvanel::e2e
