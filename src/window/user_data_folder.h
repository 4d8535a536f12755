// Where a web view keeps its profile: the local application-data folder
// joined with the application identifier, created when missing.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "system/environment.h"

namespace corvanel::window {

inline constexpr std::string_view application_identifier = "com.corvanel.app";

// The folder for an identifier under the user's local application-data
// folder (UTF-8), without touching the file system.
Result<std::string> default_user_data_folder(std::string_view identifier,
                                                       const system::Environment& environment);

// Creates the folder with any missing parents. The error is the file
// system's own text.
Result<void> ensure_folder(const std::string& folder);

// Both of the above with the process environment: the folder the host hands
// to a web view.
Result<std::string> prepare_user_data_folder(std::string_view identifier = application_identifier);

}  // namespace corvanel::window
