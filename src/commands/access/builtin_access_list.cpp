#include "commands/access/builtin_access_list.h"

#include <algorithm>

#include "commands/access/grant_expansion.h"

namespace corvanel::commands {
namespace {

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

// Name i of names laid out by builtin::full_names_of.
template <typename Names>
std::string_view name_at(const Names& names, std::size_t i) {
  const std::size_t start = i == 0 ? 0 : names.ends[i - 1];
  return std::string_view(names.text.data() + start, names.ends[i] - start);
}

}  // namespace

Result<std::vector<json::Value>> parse_builtin_json(std::span<const std::string_view> texts) {
  std::vector<json::Value> out;
  for (std::string_view text : texts) {
    Result<json::Value> value = json::parse(text);
    if (!value) return std::move(value).error();
    out.push_back(std::move(*value));
  }
  return out;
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
  constexpr auto& allowed_names = builtin::full_names_of<builtin::main_grant_allowed>;
  constexpr auto& denied_names = builtin::full_names_of<builtin::main_grant_denied>;
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    using Ids = std::span<const CommandIndex::EntryId>;
    commands.add_command(name_at(allowed_names, i), grant, contains(denied, allowed[i]) ? Ids(grant) : Ids());
  }
  for (std::size_t i = 0; i < denied.size(); ++i) {
    if (!contains(allowed, denied[i])) commands.add_command(name_at(denied_names, i), {}, grant);
  }
  commands.finish();

  // Scope values of rules that name no command belong to their plugin as a
  // whole.
  GlobalScopes global_scopes;
  for (const builtin::ScopedRuleUse& scoped : builtin::scoped_uses_of<builtin::main_grant_scoped_rules>) {
    ScopeValues& values = global_scopes[std::string(scoped.plugin)];
    for (auto [texts, out] : {std::pair{scoped.scope_allow, &values.allow}, std::pair{scoped.scope_deny, &values.deny}}) {
      Result<std::vector<json::Value>> parsed = parse_builtin_json(texts);
      if (!parsed) return std::move(parsed).error();
      out->insert(out->end(), parsed->begin(), parsed->end());
    }
  }
  return AccessList({}, std::move(commands), {}, std::move(global_scopes));
}

}  // namespace corvanel::commands
