// The desktop shell operations that the opener hands its work to. Each build
// supplies one implementation (make_system_shell); tests use a recording one.
// Every operation runs on a task-pool thread and may block until the shell
// has taken the request.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"

namespace corvanel::commands {

class Shell {
 public:
  virtual ~Shell() = default;

  // Opens a URL or a file-system item with the desktop's default action.
  virtual Result<void> open(const std::string& target) = 0;
  // Opens a URL or a file-system item with the named program.
  virtual Result<void> open_with(const std::string& target, const std::string& program) = 0;
  // The absolute path of an existing item, links resolved. Fails with the
  // system's I/O error text.
  virtual Result<std::string> canonicalize(const std::string& path) = 0;
  // Shows folder in the file manager with item selected in it.
  virtual Result<void> show_in_folder(const std::string& folder, const std::string& item) = 0;
};

// The shell of the system the program was built for.
std::unique_ptr<Shell> make_system_shell();

}  // namespace corvanel::commands
