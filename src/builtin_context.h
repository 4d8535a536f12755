// Everything the program knows about itself, assembled once at start-up from
// constants and then only read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/access/access_list.h"
#include "common/result.h"
#include "config/app_config.h"
#include "config/app_package.h"
#include "content/embedded_assets.h"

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
  content::EmbeddedAssets assets;  // the web files of frontend/, content/builtin_assets.h
  commands::AccessList access_list;
  AppPattern pattern = BrownfieldPattern{};  // follows config.security.pattern
  std::optional<std::vector<std::string>> global_api_scripts;
};

// Builds the context from the program's constants. Fails only when a built-in
// URL or version text does not parse, which start-up treats as fatal.
Result<BuiltinContext> build_builtin_context();

}  // namespace corvanel
