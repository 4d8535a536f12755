// What a check needs of the system, as one interface, so that the check's
// order (update_check.h) is the same code everywhere and its unit tests
// watch it on a recording stand-in. The Windows build implements it
// (update_system_win.cpp): WinHTTP, CNG, WinVerifyTrust, the
// per-user profile folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "system/sha256.h"
#include "update/rollout.h"

namespace corvanel::update {

// A downloaded setup program, held against changes until it goes.
class DownloadedSetup {
 public:
  virtual ~DownloadedSetup() = default;
  virtual std::uint64_t size() const = 0;
  virtual const system::Sha256Digest& sha256() const = 0;
  // When the running program is signed: signed by the same publisher.
  virtual Result<void> check_publisher() = 0;
  // Puts it where it waits for the program to close, under that name.
  virtual Result<void> keep_waiting(const std::string& name) = 0;
};

class UpdateSystem {
 public:
  virtual ~UpdateSystem() = default;
  // The feed file, at most max_feed_bytes.
  virtual Result<std::string> fetch_feed(const std::string& url) = 0;
  // At most size bytes.
  virtual Result<std::unique_ptr<DownloadedSetup>> download_setup(const std::string& url, std::uint64_t size) = 0;
  // Seconds since 1970-01-01 UTC.
  virtual std::int64_t now() = 0;
  // Kept with the profile; made the first time it is asked for.
  virtual Result<InstallationId> installation_id() = 0;
  // Names of the setup programs waiting, from earlier runs too.
  virtual std::vector<std::string> waiting_setups() = 0;
  virtual void remove_waiting_setup(const std::string& name) = 0;
  // Checks the waiting setup once more (its digest, its publisher) and
  // starts it, to install silently once this program has ended.
  virtual Result<void> start_waiting_setup(const std::string& name, const system::Sha256Digest& digest) = 0;
};

}  // namespace corvanel::update
