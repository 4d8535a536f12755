// Starting a verified setup program so that it installs once this program
// has ended: silently, into this program's own folder, handed a handle to
// this process that it waits on (installer/corvanel.nsi, /WAITFOR=), since a
// running program's file cannot be replaced. Only that handle is inherited.
#pragma once

#include <string>

#include "common/result.h"

namespace corvanel::update {

Result<void> launch_setup_after_exit(const std::wstring& setup_path, const std::wstring& install_folder);

}  // namespace corvanel::update
