// The compiled-in manifests in their rule form (every command's implied
// "allow-" and "deny-" rule, the scoped rules, the groups), for tests that
// check the constant data. The program itself never makes them: the grant is
// expanded from the same data when it is compiled.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/access/access_list.h"
#include "commands/access/builtin_access_list.h"
#include "commands/access/builtin_manifests.h"
#include "common/json.h"
#include "common/result.h"

namespace corvanel::commands::test {

// Turns open_url into open-url. Rule identifiers use this form, while the commands a rule lists
// keep their underscores.
inline std::string kebab(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

// Makes two rules for each command, for example allow-open-url and deny-open-url, then the scoped
// rules under the identifiers they already have, then the groups. A scope text that doesn't parse
// ends it with that error, and nothing of the half-made manifest is returned.
inline Result<PermissionManifest> make_manifest(const builtin::ManifestSource& source) {
  PermissionManifest manifest;
  for (std::string_view command : source.commands) {
    PermissionRule allow;
    allow.identifier = "allow-" + kebab(command);
    allow.commands_allowed.emplace_back(command);
    PermissionRule deny;
    deny.identifier = "deny-" + kebab(command);
    deny.commands_denied.emplace_back(command);
    manifest.rules.emplace(allow.identifier, std::move(allow));
    manifest.rules.emplace(deny.identifier, std::move(deny));
  }
  for (const builtin::ScopedRuleSource& scoped : source.scoped_rules) {
    PermissionRule rule;
    rule.identifier = std::string(scoped.identifier);
    Result<std::vector<json::Value>> allow = parse_builtin_json(scoped.scope_allow);
    if (!allow) return std::move(allow).error();
    rule.scope_allow = std::move(*allow);
    // An empty text means that the rule has no denials, and it isn't parsed. The allow text has no
    // such exception and must parse.
    if (!scoped.scope_deny.empty()) {
      Result<std::vector<json::Value>> deny = parse_builtin_json(scoped.scope_deny);
      if (!deny) return std::move(deny).error();
      rule.scope_deny = std::move(*deny);
    }
    manifest.rules.emplace(rule.identifier, std::move(rule));
  }
  // The default group has a field of its own and isn't added to the named groups below.
  manifest.default_group = PermissionGroup{"default", "", {source.default_group.begin(), source.default_group.end()}};
  for (const builtin::GroupSource& group : source.groups) {
    manifest.groups.emplace(std::string(group.identifier),
                            PermissionGroup{std::string(group.identifier), "",
                                            {group.permissions.begin(), group.permissions.end()}});
  }
  return manifest;
}

// Stops at the first manifest that fails, so a success means that every source could be made into
// its rule form.
inline Result<Manifests> build_builtin_manifests() {
  Manifests manifests;
  for (const builtin::ManifestSource& source : builtin::manifests) {
    Result<PermissionManifest> manifest = make_manifest(source);
    if (!manifest) return std::move(manifest).error();
    manifests.emplace(std::string(source.key), std::move(*manifest));
  }
  return manifests;
}

}  // namespace corvanel::commands::test
