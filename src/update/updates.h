// The updater as start-up sees it: made just before the event loop runs,
// checking on a thread of its own a while later (so that it never delays
// start-up), and finished once the main window has closed, when it starts
// the setup program that waits, if any.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "update/update_log.h"
#include "update/update_settings.h"
#include "update/update_system.h"

namespace corvanel::update {

class Updates {
 public:
  virtual ~Updates() = default;
  // Stops the checks; a verified setup program, when no check is under way,
  // is started to install once this program has ended.
  virtual void finish() = 0;
};

using UpdateSystemMaker = std::function<std::unique_ptr<UpdateSystem>(const UpdateSettings&)>;

// Null, after one log line when there is something to say, when the
// executable has no settings (built without a key) or the system no updater.
std::unique_ptr<Updates> start_updates(const UpdateSettings* settings, const UpdateSystemMaker& make_system,
                                       LogLine log = log_to_standard_error);

// This system's own, keeping what waits in the profile folder given: WinHTTP
// and the rest on Windows; none on Linux, whose build has no feed.
std::unique_ptr<UpdateSystem> make_update_system(const UpdateSettings& settings, const std::string& profile_folder);

}  // namespace corvanel::update
