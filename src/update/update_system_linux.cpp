#include "update/updates.h"

namespace corvanel::update {

std::unique_ptr<UpdateSystem> make_update_system(const UpdateSettings& settings, const std::string& profile_folder) {
  (void)settings;
  (void)profile_folder;
  return nullptr;
}

}  // namespace corvanel::update
