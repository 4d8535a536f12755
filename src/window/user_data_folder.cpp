/*
 * Works out the profile folder, then makes sure it exists. The path is computed first without
 * touching the disk, and a failure in either step is returned to the caller in place of the path.
 */
#include "window/user_data_folder.h"

#include <system_error>

#include "system/files.h"
#include "system/local_app_data.h"

namespace corvanel::window {

Result<std::string> default_user_data_folder(std::string_view identifier,
                                                       const system::Environment& environment) {
  auto base = system::local_app_data_folder(environment);
  if (!base) return make_error("the local application-data folder is unknown (neither XDG_DATA_HOME nor HOME is set)");
  return system::join_path(*base, identifier);
}

Result<void> ensure_folder(const std::string& folder) {
  // The folder is appended to the system's message, so the error tells which path failed.
  if (auto made = system::make_folders(folder); !made) return make_error(made.error().message + ": " + folder);
  // Making folders succeeds quietly when a file, not a folder, is there.
  if (!system::is_folder(folder)) {
    return make_error(std::make_error_code(std::errc::not_a_directory).message() + ": " + folder);
  }
  return {};
}

Result<std::string> prepare_user_data_folder(std::string_view identifier) {
  auto folder = default_user_data_folder(identifier, system::process_environment());
  if (!folder) return folder;
  // Only the error is passed on, since the two results hold different value types.
  if (auto created = ensure_folder(*folder); !created) return created.error();
  return folder;
}

}  // namespace corvanel::window
