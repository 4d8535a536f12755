#include "window/user_data_folder.h"

#include <system_error>

#include "system/local_app_data.h"

namespace corvanel::window {

Result<std::filesystem::path> default_user_data_folder(std::string_view identifier,
                                                       const system::Environment& environment) {
  auto base = system::local_app_data_folder(environment);
  if (!base) return make_error("the local application-data folder is unknown (neither XDG_DATA_HOME nor HOME is set)");
  return *base / std::string(identifier);
}

Result<void> ensure_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return make_error(error.message() + ": " + folder.string());
  // create_directories succeeds quietly when a file, not a folder, is there.
  if (!std::filesystem::is_directory(folder, error)) {
    return make_error(std::make_error_code(std::errc::not_a_directory).message() + ": " + folder.string());
  }
  return {};
}

Result<std::filesystem::path> prepare_user_data_folder(std::string_view identifier) {
  auto folder = default_user_data_folder(identifier, system::process_environment());
  if (!folder) return folder;
  if (auto created = ensure_folder(*folder); !created) return created.error();
  return folder;
}

}  // namespace corvanel::window
