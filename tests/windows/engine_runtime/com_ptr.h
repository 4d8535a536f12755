// The runtime takes new objects' first counts as the host does.
#pragma once

#include "window/win32/com_ptr.h"

namespace corvanel::engine_runtime {

using window::win32::adopt;

}  // namespace corvanel::engine_runtime
