#include "update/update_log.h"

#include <cstdio>
#include <string>

#include "common/log.h"

namespace corvanel::update {

void log_to_standard_error(std::string_view line) {
  log::record(log::Level::info, "update", line);
  const std::string text = "update: " + std::string(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace corvanel::update
