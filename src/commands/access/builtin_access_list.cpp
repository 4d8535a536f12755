#include "commands/access/builtin_access_list.h"

#include <algorithm>

#include "commands/access/grant_expansion.h"

namespace corvanel::commands {
namespace {

using builtin::ManifestSource;

std::string kebab(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

Result<std::vector<json::Value>> parse_all(std::span<const std::string_view> texts) {
  std::vector<json::Value> out;
  for (std::string_view text : texts) {
    Result<json::Value> value = json::parse(text);
    if (!value) return std::move(value).error();
    out.push_back(std::move(*value));
  }
  return out;
}

Result<PermissionManifest> make_manifest(const ManifestSource& source) {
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
    Result<std::vector<json::Value>> allow = parse_all(scoped.scope_allow);
    if (!allow) return std::move(allow).error();
    rule.scope_allow = std::move(*allow);
    if (!scoped.scope_deny.empty()) {
      Result<std::vector<json::Value>> deny = parse_all(scoped.scope_deny);
      if (!deny) return std::move(deny).error();
      rule.scope_deny = std::move(*deny);
    }
    manifest.rules.emplace(rule.identifier, std::move(rule));
  }
  manifest.default_group = PermissionGroup{"default", "", {source.default_group.begin(), source.default_group.end()}};
  for (const builtin::GroupSource& group : source.groups) {
    manifest.groups.emplace(std::string(group.identifier),
                            PermissionGroup{std::string(group.identifier), "",
                                            {group.permissions.begin(), group.permissions.end()}});
  }
  return manifest;
}

Result<AccessEntry> grant_entry(const builtin::GrantSource& grant) {
  AccessEntry entry;
  entry.context = EntryContext::local();
  for (auto [patterns, out] : {std::pair{grant.windows, &entry.window_patterns},
                               std::pair{grant.webviews, &entry.webview_patterns}}) {
    for (std::string_view text : patterns) {
      Result<WildcardPattern> pattern = WildcardPattern::compile(text);
      if (!pattern) return std::move(pattern).error();
      out->push_back(std::move(*pattern));
    }
  }
  return entry;
}

// "plugin:" + plugin + "|" + command, in a buffer reused for every name.
std::string_view full_command_name(const builtin::CommandRef& ref, std::string& buffer) {
  const ManifestSource& manifest = builtin::manifests[ref.manifest];
  buffer.assign("plugin:").append(builtin::plugin_name(manifest.key)).append(1, '|').append(
      manifest.commands[ref.index]);
  return buffer;
}

}  // namespace

Result<Manifests> build_builtin_manifests() {
  Manifests manifests;
  for (const ManifestSource& source : builtin::manifests) {
    Result<PermissionManifest> manifest = make_manifest(source);
    if (!manifest) return std::move(manifest).error();
    manifests.emplace(std::string(source.key), std::move(*manifest));
  }
  return manifests;
}

Result<AccessList> build_builtin_access_list() {
  // The grant was expanded from the manifests when the program was compiled,
  // so the list needs only its outcome; the manifests' rules, hundreds of
  // small records, are made only when asked for.
  Result<AccessEntry> entry = grant_entry(builtin::main_grant);
  if (!entry) return std::move(entry).error();
  CommandIndex commands;
  // Command names are short: "plugin:", a group, "|" and a command.
  constexpr auto& allowed = builtin::items_of<builtin::main_grant_allowed>;
  constexpr auto& denied = builtin::items_of<builtin::main_grant_denied>;
  const auto contains = [](const auto& refs, const builtin::CommandRef& ref) {
    return std::find(refs.begin(), refs.end(), ref) != refs.end();
  };
  commands.reserve(allowed.size() + denied.size(), 32 * (allowed.size() + denied.size()));
  const CommandIndex::EntryId grant[] = {commands.add_entry(std::move(*entry))};
  std::string name;
  constexpr auto& allowed_names = builtin::full_names_of<builtin::main_grant_allowed>;
  std::size_t name_at = 0;
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    const std::string_view full_name(allowed_names.text.data() + name_at, allowed_names.ends[i] - name_at);
    name_at = allowed_names.ends[i];
    using Ids = std::span<const CommandIndex::EntryId>;
    commands.add_command(full_name, grant, contains(denied, allowed[i]) ? Ids(grant) : Ids());
  }
  for (const builtin::CommandRef& ref : denied) {
    if (!contains(allowed, ref)) commands.add_command(full_command_name(ref, name), {}, grant);
  }
  commands.finish();

  // Scope values of rules that name no command belong to their plugin as a
  // whole.
  GlobalScopes global_scopes;
  for (const builtin::RuleRef& rule : builtin::items_of<builtin::main_grant_rules>) {
    if (rule.kind != builtin::RuleKind::scoped) continue;
    const ManifestSource& source = builtin::manifests[rule.manifest];
    const builtin::ScopedRuleSource& scoped = source.scoped_rules[rule.index];
    ScopeValues& values = global_scopes[std::string(builtin::plugin_name(source.key))];
    for (auto [texts, out] : {std::pair{scoped.scope_allow, &values.allow}, std::pair{scoped.scope_deny, &values.deny}}) {
      Result<std::vector<json::Value>> parsed = parse_all(texts);
      if (!parsed) return std::move(parsed).error();
      out->insert(out->end(), parsed->begin(), parsed->end());
    }
  }
  return AccessList({}, std::move(commands), {}, std::move(global_scopes));
}

}  // namespace corvanel::commands
