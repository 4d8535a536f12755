// The web files of frontend/, compressed into the executable when it is built.
#pragma once

#include "content/embedded_assets.h"

namespace corvanel::content {

// Defined by the source that the asset generator writes into the build tree.
const EmbeddedAssets& builtin_assets();

}  // namespace corvanel::content
