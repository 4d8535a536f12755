/*
 * Keeps the taken folders in one mutex-guarded set, where a claimant sleeps until release erases
 * its folder.
 */
#include "folder_claims.h"

namespace corvanel::engine_relay {

bool FolderClaims::claim(const std::string& folder, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  while (claimed_.contains(folder)) {
    // A folder freed just as the deadline passes is still claimed: the set decides, not the
    // timeout.
    if (released_.wait_until(mutex_, deadline) == std::cv_status::timeout && claimed_.contains(folder)) return false;
  }
  claimed_.insert(folder);
  return true;
}

void FolderClaims::release(const std::string& folder) {
  {
    MutexLock lock(mutex_);
    claimed_.erase(folder);
  }
  released_.notify_all();
}

}  // namespace corvanel::engine_relay
