// The readings from the kernel's account of this process.
#include "process_memory.h"

#include <malloc.h>

#include <fstream>
#include <sstream>
#include <string_view>

namespace corvanel::e2e {
namespace {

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

}  // namespace corvanel::e2e
