/*
 * Asks the view's page for a PNG through a DevTools command, writes the bytes to disk and returns
 * the decoded pixels.
 */
#include "screenshot.h"

#include <filesystem>
#include <fstream>

#include "common/json.h"
#include "window/engine/base64.h"

namespace corvanel::e2e {

Result<Pixels> keep_screenshot(View& view, std::string_view file) {
  auto shot = page_command(view, "Page.captureScreenshot", R"({"format":"png"})");
  if (!shot) return std::move(shot).error();
  auto reply = json::parse(*shot);
  // A reply that fails to parse leaves this null, so it ends in the same error as a missing field.
  const auto* data = reply ? reply->find("data") : nullptr;
  http::Bytes png;
  if (data == nullptr || !data->is_string() || !window::engine::append_base64_decoded(png, data->as_string())) {
    return make_error("no screenshot in " + *shot);
  }
  // Written before decoding, so an image decode_png refuses can still be opened by hand.
  std::filesystem::create_directories(CORVANEL_E2E_ARTIFACTS);
  std::ofstream(std::filesystem::path(CORVANEL_E2E_ARTIFACTS) / file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  auto pixels = decode_png(png);
  if (!pixels) return make_error("the screenshot is not a PNG the tests read");
  return std::move(*pixels);
}

}  // namespace corvanel::e2e
