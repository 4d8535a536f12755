// The relay's own account of what it did (connections, engines started and
// ended, kills), in the --log file beside the engines' own output, afresh
// for each run; nowhere without one.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "common/mutex.h"

namespace corvanel::engine_relay {

class RelayLog {
 public:
  explicit RelayLog(const std::filesystem::path& file);
  ~RelayLog();
  RelayLog(const RelayLog&) = delete;
  RelayLog& operator=(const RelayLog&) = delete;

  void write(std::string_view line);

 private:
  Mutex mutex_;
  std::FILE* file_ GUARDED_BY(mutex_) = nullptr;
};

}  // namespace corvanel::engine_relay
