// The user's and the system's usual folders, as the path commands offer them
// to pages. Each system maps the names to its own places; a folder that the
// system does not have is an error, never a guess.
#pragma once

#include <string>

#include "common/result.h"
#include "system/environment.h"

namespace corvanel::system {

enum class KnownFolder {
  home,
  desktop,
  document,
  download,
  picture,
  audio,
  video,
  public_share,
  templates,
  font,
  config,      // roaming configuration (Windows: the roaming application data)
  data,        // roaming data (Windows: the roaming application data)
  local_data,  // data of this machine only (Windows: the local application data)
  cache,
  runtime,
  temp,
  executable,  // the folder of the running executable
};

// The folder's absolute path in the system's own form (UTF-8), or an error
// text that says it is not available here.
Result<std::string> known_folder(KnownFolder folder, const Environment& environment);

// The process's current directory, in the system's own form.
Result<std::string> current_directory();

}  // namespace corvanel::system
