// The test process's resident memory, for soak and fault tests to print
// before and after a run. The figures go to the test log; they are readings,
// not assertions.
#pragma once

#include <cstdint>
#include <string>

namespace corvanel::e2e {

// The resident set of this process in KiB (VmRSS; the working set on
// Windows), or 0 when unreadable.
std::uint64_t resident_kib();
// The highest resident set since the last restart_peak() (VmHWM; on Windows,
// which cannot start it again, since the process began).
std::uint64_t peak_resident_kib();
void restart_peak();

// Hands freed heap back to the system first, so that a second reading shows
// what is still held rather than what the allocator keeps cached.
std::uint64_t resident_kib_after_trim();

// Notes a reading at construction (and restarts the peak) and prints
// "name: before, peak, after, growth" when report() is called, in one line
// that starts with "[memory]".
class MemoryReport {
 public:
  explicit MemoryReport(std::string name);
  // The growth in KiB (negative when memory went back), after printing it
  // with any extra text.
  std::int64_t report(const std::string& extra = {});

 private:
  std::string name_;
  std::uint64_t before_kib_;
};

}  // namespace corvanel::e2e
