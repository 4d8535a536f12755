#include "relay_log.h"

#include <unistd.h>

namespace corvanel::engine_relay {

RelayLog::RelayLog(const std::filesystem::path& file) {
  MutexLock lock(mutex_);
  // Close-on-exec: the program and the engines must not inherit it (the
  // engines get their own descriptor of the file).
  if (file.empty()) return;
  // Each run starts the file afresh; from then on everything appends, as
  // the engines write to it through descriptors of their own.
  if (std::FILE* emptied = std::fopen(file.c_str(), "we")) std::fclose(emptied);
  file_ = std::fopen(file.c_str(), "ae");
}

RelayLog::~RelayLog() {
  MutexLock lock(mutex_);
  if (file_ != nullptr) std::fclose(file_);
}

void RelayLog::write(std::string_view line) {
  MutexLock lock(mutex_);
  if (file_ == nullptr) return;
  std::fprintf(file_, "[relay %d] %.*s\n", static_cast<int>(getpid()), static_cast<int>(line.size()), line.data());
  std::fflush(file_);
}

}  // namespace corvanel::engine_relay
