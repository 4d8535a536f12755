// The permission manifest of one command group: its rules and its groups.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace corvanel::commands {

struct PermissionRule {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;  // bare command names
  std::vector<std::string> commands_denied;
  std::optional<std::vector<json::Value>> scope_allow;
  std::optional<std::vector<json::Value>> scope_deny;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint32_t> version;
};

// A permission reference is an identifier of the same manifest, or a manifest
// key, a colon and an identifier of that manifest ("core:window:default").
struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionGroup> default_group;
  std::map<std::string, PermissionRule, std::less<>> rules;
  std::map<std::string, PermissionGroup, std::less<>> groups;
  std::optional<json::Value> global_scope_schema;
};

// Manifest keys: a plugin's name, "core:" and a built-in group's name, "core",
// or the application's own key.
inline constexpr std::string_view app_manifest_key = "__app-acl__";

}  // namespace corvanel::commands
