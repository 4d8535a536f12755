// Which user-data folders have an engine: a folder serves one engine at a
// time. A client that asks for an engine on a folder whose previous engine
// is still ending (its client closed, the browser not yet gone) waits for
// that end, as the engine would otherwise find its profile locked and hand
// itself over to the one that is ending.
#pragma once

#include <chrono>
#include <condition_variable>
#include <set>
#include <string>

#include "common/mutex.h"

namespace corvanel::engine_relay {

class FolderClaims {
 public:
  // True once the folder is ours; false when it stayed taken past timeout.
  bool claim(const std::string& folder, std::chrono::milliseconds timeout) EXCLUDES(mutex_);
  void release(const std::string& folder) EXCLUDES(mutex_);

 private:
  Mutex mutex_;
  std::condition_variable_any released_;
  std::set<std::string> claimed_ GUARDED_BY(mutex_);
};

}  // namespace corvanel::engine_relay
