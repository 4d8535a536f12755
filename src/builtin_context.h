// Everything the program knows about itself, assembled once at start-up from
// constants and then only read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_config.h"
#include "app_package.h"
#include "common/result.h"

namespace corvanel {

struct RgbaImage {
  std::vector<std::uint8_t> rgba;  // four bytes a pixel, rows from top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

struct BuiltinContext {
  AppConfig config;
  AppPackage package;
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<RgbaImage> default_window_icon;
  // The embedded web files (`assets`) and the resolved access list
  // (`access_list`) belong here, in that order, next to the content scheme
  // and the access checks that define them.
  AppPattern pattern = BrownfieldPattern{};  // follows config.security.pattern
  std::optional<std::vector<std::string>> global_api_scripts;
};

// Builds the context from the program's constants. Fails only when a built-in
// URL or version text does not parse, which start-up treats as fatal.
Result<BuiltinContext> build_builtin_context();

}  // namespace corvanel
