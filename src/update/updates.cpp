#include "update/updates.h"

#include "update/update_check.h"
#include "update/update_schedule.h"

namespace corvanel::update {
namespace {

// How long closing waits for a check under way before it lets it be.
constexpr std::chrono::milliseconds finish_grace{1500};

// What a check uses, owned together, so that a check left running at the
// end keeps it alive.
struct Parts {
  std::unique_ptr<UpdateSystem> system;
  std::unique_ptr<UpdateCheck> check;
};

class ScheduledUpdates final : public Updates {
 public:
  ScheduledUpdates(std::shared_ptr<Parts> parts, const UpdateSettings& settings)
      : parts_(std::move(parts)),
        schedule_(settings.first_check_after, settings.check_every, [parts = parts_] { parts->check->run(); }) {}

  void finish() override {
    if (schedule_.stop(finish_grace)) parts_->check->install_waiting();
  }

 private:
  std::shared_ptr<Parts> parts_;
  UpdateSchedule schedule_;
};

}  // namespace

std::unique_ptr<Updates> start_updates(const UpdateSettings* settings, const UpdateSystemMaker& make_system,
                                       LogLine log) {
  if (settings == nullptr) return nullptr;
  auto installed = parse_semantic_version(settings->version);
  if (!installed) {
    log("no updates: " + installed.error().message);
    return nullptr;
  }
  auto parts = std::make_shared<Parts>();
  parts->system = make_system(*settings);
  if (!parts->system) return nullptr;
  parts->check = std::make_unique<UpdateCheck>(*parts->system, *settings, std::move(*installed), std::move(log));
  return std::make_unique<ScheduledUpdates>(std::move(parts), *settings);
}

}  // namespace corvanel::update
