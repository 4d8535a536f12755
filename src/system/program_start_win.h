// Starting a program from a file at any depth. The system starts no program
// by a path longer than MAX_PATH (Wine's not even verbatim), so a deeper one
// goes by its short names where the volume keeps them; the path still names
// the same file. Wine, given such a path, looks for the long form of it in
// a buffer of MAX_PATH and, finding it longer, goes on with whatever the
// buffer held: so a program started by its short names is started from its
// own folder, as the current one, by its name alone. Only Windows code
// includes this.
#pragma once

#include <windows.h>

#include <string>

#include "common/result.h"
#include "system/handle_win.h"

namespace corvanel::system {

struct ProgramStart {
  // Put after the program's quoted name.
  std::wstring arguments;
  // CreateProcessW's: inherit, flags, startup information (null: a plain one).
  bool inherit_handles = false;
  DWORD flags = 0;
  STARTUPINFOW* startup = nullptr;
};

// The started program's process (its thread's handle is closed). The error
// is the system's text.
Result<Handle> start_program(const std::wstring& verbatim_path, const ProgramStart& start);

}  // namespace corvanel::system
