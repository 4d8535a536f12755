// The readings from the system's account of this process: its working set.
// Windows keeps the peak since the process began and offers no way to start
// it again, so the peak of a report is the process's own so far.
#include "process_memory.h"

#include <windows.h>

#include <malloc.h>
#include <psapi.h>

namespace corvanel::e2e {
namespace {

PROCESS_MEMORY_COUNTERS counters() {
  PROCESS_MEMORY_COUNTERS reading{};
  reading.cb = sizeof reading;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &reading, sizeof reading)) return {};
  return reading;
}

}  // namespace

std::uint64_t resident_kib() { return counters().WorkingSetSize / 1024; }
std::uint64_t peak_resident_kib() { return counters().PeakWorkingSetSize / 1024; }

void restart_peak() {}

std::uint64_t resident_kib_after_trim() {
  _heapmin();
  return resident_kib();
}

}  // namespace corvanel::e2e
