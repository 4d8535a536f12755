// The path to start a program by. The system starts no program by a path
// longer than MAX_PATH (Wine's not even verbatim), so a deeper one goes by
// its short names where the volume keeps them; the path still names the
// same file. Otherwise the plain form where it fits, for the program's own
// reading of its command line, or the verbatim one. Only Windows code
// includes this.
#pragma once

#include <string>

namespace corvanel::system {

std::wstring startable_path(const std::wstring& verbatim_path);

}  // namespace corvanel::system
