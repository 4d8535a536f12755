// The desktop shell operations that the opener hands its work to. Each build
// supplies one implementation (make_system_shell); tests use a recording one.
// Every operation runs on a task-pool thread and may block until the shell
// has taken the request. Failures come back as the system reported them; the
// opener, which knows what a page is told, words them.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"

namespace corvanel::system {

struct ShellError {
  enum class Kind {
    refused_target,  // the openers would misread the target (empty, or a leading dash); detail: the target
    no_program,      // open_with named no program
    io,              // the system refused; detail: its message, code: its error number
    com,             // a COM call failed; detail: the system's message (may be empty), code: the HRESULT
    exit_status,     // a program ran and failed; detail: the program, code: its exit status (-1: killed)
  };
  Kind kind = Kind::io;
  std::string detail;
  long long code = 0;
};

template <typename T>
using ShellResult = Result<T, ShellError>;

class Shell {
 public:
  virtual ~Shell() = default;

  // Opens a URL or a file-system item with the desktop's default action.
  virtual ShellResult<void> open(const std::string& target) = 0;
  // Opens a URL or a file-system item with the named program.
  virtual ShellResult<void> open_with(const std::string& target, const std::string& program) = 0;
  // The absolute path of an existing item, links resolved. Fails with the
  // system's I/O error.
  virtual ShellResult<std::string> canonicalize(const std::string& path) = 0;
  // Shows folder in the file manager with item selected in it.
  virtual ShellResult<void> show_in_folder(const std::string& folder, const std::string& item) = 0;
};

// The shell of the system the program was built for.
std::unique_ptr<Shell> make_system_shell();

}  // namespace corvanel::system
