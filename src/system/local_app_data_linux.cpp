/*
 * Builds the data folder's path from the environment alone, without checking that it exists.
 */
#include "system/local_app_data.h"

#include "system/files.h"

namespace corvanel::system {

std::optional<std::string> local_app_data_folder(const Environment& environment) {
  // The base-directory rules ignore a relative XDG_DATA_HOME.
  if (auto data_home = environment("XDG_DATA_HOME"); data_home && data_home->starts_with('/')) {
    return *data_home;
  }
  // A HOME of "/home/u" gives "/home/u/.local/share".
  if (auto home = environment("HOME")) return join_path(join_path(*home, ".local"), "share");
  return std::nullopt;
}

}  // namespace corvanel::system
