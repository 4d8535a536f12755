#include "update/update_check.h"

#include "update/update_decision.h"
#include "update/waiting_setup.h"

namespace corvanel::update {

UpdateCheck::UpdateCheck(UpdateSystem& system, const UpdateSettings& settings, SemanticVersion installed, LogLine log)
    : system_(system), settings_(settings), installed_(std::move(installed)), log_(std::move(log)) {}

void UpdateCheck::run() {
  if (!cleared_) clear_earlier_setups();
  cleared_ = true;
  {
    MutexLock lock(mutex_);
    if (ready_) return;
  }
  auto ready = fetch_and_keep();
  if (!ready) {
    log_(ready.error().message);
    return;
  }
  log_("version " + ready->version + " is ready and installs when the program closes");
  MutexLock lock(mutex_);
  ready_ = std::move(*ready);
}

void UpdateCheck::install_waiting() {
  std::optional<Ready> ready;
  {
    MutexLock lock(mutex_);
    ready = std::move(ready_);
    ready_.reset();
  }
  if (!ready) return;
  if (auto started = system_.start_waiting_setup(ready->name, ready->digest); !started) {
    log_("cannot install version " + ready->version + ": " + started.error().message);
    return;
  }
  log_("installing version " + ready->version + " once the program has ended");
}

// A setup of the running version has done its work; a newer one that
// still waits did not install (it failed, or the program did not close
// normally) and is fetched anew if the feed still offers it.
void UpdateCheck::clear_earlier_setups() {
  for (const std::string& name : system_.waiting_setups()) {
    const auto version = waiting_setup_version(name);
    if (!version) continue;
    system_.remove_waiting_setup(name);
    const auto order = precedence(*version, installed_);
    if (order == std::strong_ordering::equal) log_("version " + version->to_string() + " is installed");
    if (order == std::strong_ordering::greater) {
      log_("version " + version->to_string() + " was not installed; its setup program is removed");
    }
  }
}

Result<UpdateCheck::Ready> UpdateCheck::fetch_and_keep() {
  auto feed = system_.fetch_feed(std::string(settings_.feed_url));
  if (!feed) return make_error("cannot fetch the feed: " + feed.error().message);
  CheckContext context{settings_.public_key, settings_.platform, installed_, system_.now(),
                       [this] { return system_.installation_id(); }};
  auto manifest = update_to_take(*feed, context);
  if (!manifest) return std::move(manifest).error();
  return keep(*manifest);
}

Result<UpdateCheck::Ready> UpdateCheck::keep(const UpdateManifest& manifest) {
  const std::string version = manifest.version.to_string();
  auto setup = system_.download_setup(manifest.setup_url, manifest.setup_size);
  if (!setup) return make_error("cannot download the setup program of " + version + ": " + setup.error().message);
  if ((*setup)->size() != manifest.setup_size) {
    return make_error("the setup program of " + version + " is " + std::to_string((*setup)->size()) +
                      " bytes, not the manifest's " + std::to_string(manifest.setup_size));
  }
  if ((*setup)->sha256() != manifest.setup_sha256) {
    return make_error("the setup program of " + version + " does not have the manifest's SHA-256");
  }
  if (auto publisher = (*setup)->check_publisher(); !publisher) {
    return make_error("the setup program of " + version + " is refused: " + publisher.error().message);
  }
  Ready ready{version, waiting_setup_name(manifest.version), manifest.setup_sha256};
  if (auto kept = (*setup)->keep_waiting(ready.name); !kept) {
    return make_error("cannot keep the setup program of " + version + ": " + kept.error().message);
  }
  return ready;
}

}  // namespace corvanel::update
