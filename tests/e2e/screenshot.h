// A screenshot of a view's page, kept under the build tree's artifacts/e2e
// for people to look at and read back for tests to check colours.
#pragma once

#include <string_view>

#include "common/result.h"
#include "engine_fixture.h"
#include "png_pixels.h"

namespace corvanel::e2e {

Result<Pixels> keep_screenshot(View& view, std::string_view file);

}  // namespace corvanel::e2e
