// What the build chose for the updater: the feed's address, the key that
// signs it, the version the executable is, and how often it looks. Each
// executable carries its own (the build writes them beside it), so that one
// build can make executables of several versions; a build given no key has
// no settings, and no updater.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "system/ecdsa_p256.h"

namespace corvanel::update {

struct UpdateSettings {
  // https only; the build refuses another address.
  std::string_view feed_url;
  system::P256PublicKey public_key;
  // The executable's own version, which an update must be newer than.
  std::string_view version;
  // Which builds the feed is for ("windows-x64"); a manifest for others is
  // refused.
  std::string_view platform;
  // After the main window is up, then every check_every while it runs.
  std::chrono::seconds first_check_after;
  std::chrono::seconds check_every;
  // Each download as a whole, and each wait for the server within it.
  std::chrono::seconds download_time_limit;
  std::chrono::seconds wait_limit;
};

class Updates;

// Starts the executable's updater for the profile folder given, with the
// settings the build wrote for it (update_settings.cpp.in); null when it was
// built without an update key, whose executable carries none of the
// updater's code.
std::unique_ptr<Updates> start_executable_updates(const std::string& profile_folder);

}  // namespace corvanel::update
