// One look at the feed, and what follows from it: the decision
// (update_decision.h), the download, its size, its digest and its
// publisher, and the setup program kept waiting. Every outcome is one log
// line; a failure anywhere leaves the installed program as it is, and the
// profile as it was. When the program closes, the setup that this run
// verified (and only that one) is started.
#pragma once

#include <optional>
#include <string>

#include "common/mutex.h"
#include "common/thread_annotations.h"
#include "config/semantic_version.h"
#include "update/update_log.h"
#include "update/update_manifest.h"
#include "update/update_settings.h"
#include "update/update_system.h"

namespace corvanel::update {

class UpdateCheck {
 public:
  // The settings' version must parse (the build made it).
  UpdateCheck(UpdateSystem& system, const UpdateSettings& settings, SemanticVersion installed, LogLine log);

  // A check, on the schedule's thread. The first also clears away what
  // earlier runs left waiting; once a setup waits, later checks do nothing.
  void run();
  // Once the main window has closed: starts the waiting setup, if any.
  void install_waiting();

 private:
  struct Ready {
    std::string version;
    std::string name;
    system::Sha256Digest digest{};
  };

  void clear_earlier_setups();
  Result<Ready> fetch_and_keep();
  Result<Ready> keep(const UpdateManifest& manifest);

  UpdateSystem& system_;
  const UpdateSettings& settings_;
  const SemanticVersion installed_;
  const LogLine log_;
  bool cleared_ = false;  // the schedule's thread only
  Mutex mutex_;
  std::optional<Ready> ready_ GUARDED_BY(mutex_);
};

}  // namespace corvanel::update
