// Derives, at compile time, which rules a grant reaches and so which commands
// it allows or denies. A reference that names no manifest, rule or group, or
// a cycle of groups, stops the build.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

#include "commands/access/builtin_manifests.h"

namespace corvanel::commands::builtin {

enum class RuleKind { allow, deny, scoped };

// A rule of a manifest: the allow or deny rule of command `index`, or scoped
// rule `index`.
struct RuleRef {
  std::size_t manifest = 0;
  RuleKind kind = RuleKind::allow;
  std::size_t index = 0;
  friend constexpr bool operator==(const RuleRef&, const RuleRef&) = default;
};

// Command `index` of manifest `manifest`.
struct CommandRef {
  std::size_t manifest = 0;
  std::size_t index = 0;
  friend constexpr bool operator==(const CommandRef&, const CommandRef&) = default;
};

// A list of fixed capacity that constant evaluation can fill.
template <typename T, std::size_t Capacity = 512>
struct FixedList {
  std::array<T, Capacity> items{};
  std::size_t size = 0;

  constexpr bool contains(const T& value) const {
    for (std::size_t i = 0; i < size; ++i) {
      if (items[i] == value) return true;
    }
    return false;
  }
  constexpr void add_unique(const T& value) {
    if (contains(value)) return;
    if (size == Capacity) throw "FixedList: capacity exceeded";
    items[size++] = value;
  }
  constexpr const T* begin() const { return items.data(); }
  constexpr const T* end() const { return items.data() + size; }
};

// "core:window" gives "window"; a plugin's own key is its name.
constexpr std::string_view plugin_name(std::string_view manifest_key) {
  constexpr std::string_view core_prefix = "core:";
  if (manifest_key.substr(0, core_prefix.size()) == core_prefix) return manifest_key.substr(core_prefix.size());
  return manifest_key;
}

// True when identifier is prefix followed by command in kebab-case.
constexpr bool is_rule_identifier(std::string_view identifier, std::string_view prefix, std::string_view command) {
  if (identifier.size() != prefix.size() + command.size()) return false;
  if (identifier.substr(0, prefix.size()) != prefix) return false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char expected = command[i] == '_' ? '-' : command[i];
    if (identifier[prefix.size() + i] != expected) return false;
  }
  return true;
}

constexpr std::size_t find_manifest(std::span<const ManifestSource> sources, std::string_view key) {
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (sources[i].key == key) return i;
  }
  throw "permission reference names an unknown manifest";
}

namespace detail {

constexpr void reach(std::span<const ManifestSource> sources, std::size_t manifest, std::string_view reference,
                     FixedList<RuleRef>& out, int depth) {
  if (depth > 32) throw "permission groups refer to each other in a cycle";
  // A qualified reference is a manifest key, a colon and an identifier of
  // that manifest; manifest keys may contain colons themselves.
  const std::size_t colon = reference.rfind(':');
  if (colon != std::string_view::npos) {
    manifest = find_manifest(sources, reference.substr(0, colon));
    reference = reference.substr(colon + 1);
  }
  const ManifestSource& source = sources[manifest];
  if (reference == "default") {
    for (std::string_view p : source.default_group) reach(sources, manifest, p, out, depth + 1);
    return;
  }
  for (const GroupSource& group : source.groups) {
    if (group.identifier == reference) {
      for (std::string_view p : group.permissions) reach(sources, manifest, p, out, depth + 1);
      return;
    }
  }
  for (std::size_t i = 0; i < source.commands.size(); ++i) {
    if (is_rule_identifier(reference, "allow-", source.commands[i])) {
      out.add_unique({manifest, RuleKind::allow, i});
      return;
    }
    if (is_rule_identifier(reference, "deny-", source.commands[i])) {
      out.add_unique({manifest, RuleKind::deny, i});
      return;
    }
  }
  for (std::size_t i = 0; i < source.scoped_rules.size(); ++i) {
    if (source.scoped_rules[i].identifier == reference) {
      out.add_unique({manifest, RuleKind::scoped, i});
      return;
    }
  }
  throw "permission reference names no rule or group of its manifest";
}

}  // namespace detail

// Every rule the grant reaches, in the order its references first reach them.
// References in a grant are always qualified.
constexpr FixedList<RuleRef> reached_rules(std::span<const ManifestSource> sources, const GrantSource& grant) {
  FixedList<RuleRef> out;
  for (std::string_view reference : grant.permissions) {
    if (reference.find(':') == std::string_view::npos) throw "a grant's permission reference must name its manifest";
    detail::reach(sources, 0, reference, out, 0);
  }
  return out;
}

// The commands that the reached rules of one kind (allow or deny) name.
constexpr FixedList<CommandRef> commands_of(const FixedList<RuleRef>& rules, RuleKind kind) {
  FixedList<CommandRef> out;
  for (const RuleRef& rule : rules) {
    if (rule.kind == kind) out.add_unique({rule.manifest, rule.index});
  }
  return out;
}

// Whether a's full name ("plugin:" + plugin + "|" + command) sorts before
// b's, compared without making either name.
constexpr bool full_name_less(std::span<const ManifestSource> sources, const CommandRef& a, const CommandRef& b) {
  const auto parts = [&](const CommandRef& ref) {
    const ManifestSource& source = sources[ref.manifest];
    return std::array<std::string_view, 3>{plugin_name(source.key), "|", source.commands[ref.index]};
  };
  const auto left = parts(a);
  const auto right = parts(b);
  std::size_t lp = 0, li = 0, rp = 0, ri = 0;
  while (true) {
    while (lp < 3 && li == left[lp].size()) ++lp, li = 0;
    while (rp < 3 && ri == right[rp].size()) ++rp, ri = 0;
    if (lp == 3 || rp == 3) return lp == 3 && rp != 3;
    const char l = left[lp][li++];
    const char r = right[rp][ri++];
    if (l != r) return static_cast<unsigned char>(l) < static_cast<unsigned char>(r);
  }
}

// The same commands in the order of their full names (an insertion sort,
// done once by the compiler).
constexpr FixedList<CommandRef> by_full_name(std::span<const ManifestSource> sources, FixedList<CommandRef> list) {
  for (std::size_t i = 1; i < list.size; ++i) {
    const CommandRef moving = list.items[i];
    std::size_t j = i;
    for (; j > 0 && full_name_less(sources, moving, list.items[j - 1]); --j) list.items[j] = list.items[j - 1];
    list.items[j] = moving;
  }
  return list;
}

inline constexpr FixedList<RuleRef> main_grant_rules = reached_rules(manifests, main_grant);
// The scope-carrying rules among them: what building the list reads at run
// time.
constexpr FixedList<RuleRef> scoped_of(const FixedList<RuleRef>& rules) {
  FixedList<RuleRef> out;
  for (const RuleRef& rule : rules) {
    if (rule.kind == RuleKind::scoped) out.add_unique(rule);
  }
  return out;
}

inline constexpr FixedList<RuleRef> main_grant_scoped_rules = scoped_of(main_grant_rules);
inline constexpr FixedList<CommandRef> main_grant_allowed =
    by_full_name(manifests, commands_of(main_grant_rules, RuleKind::allow));
inline constexpr FixedList<CommandRef> main_grant_denied =
    by_full_name(manifests, commands_of(main_grant_rules, RuleKind::deny));

// A list's items in an array of exactly their number: what the program reads
// at run time, rather than the lists' whole capacity.
template <const auto& list>
inline constexpr auto items_of = [] {
  std::array<std::remove_cvref_t<decltype(list.items[0])>, list.size> out{};
  for (std::size_t i = 0; i < list.size; ++i) out[i] = list.items[i];
  return out;
}();

// The full names ("plugin:" + plugin + "|" + command) of a list of commands,
// written by the compiler one after the other, with where each one ends.
template <const auto& list>
inline constexpr auto full_names_of = [] {
  constexpr std::size_t length = [] {
    std::size_t total = 0;
    for (const CommandRef& ref : list) {
      total += std::string_view("plugin:").size() + plugin_name(manifests[ref.manifest].key).size() + 1 +
               manifests[ref.manifest].commands[ref.index].size();
    }
    return total;
  }();
  struct Names {
    std::array<char, length> text{};
    std::array<std::size_t, list.size> ends{};
  };
  Names out;
  std::size_t at = 0;
  const auto put = [&](std::string_view part) {
    for (char c : part) out.text[at++] = c;
  };
  for (std::size_t i = 0; i < list.size; ++i) {
    const ManifestSource& source = manifests[list.items[i].manifest];
    put("plugin:");
    put(plugin_name(source.key));
    put("|");
    put(source.commands[list.items[i].index]);
    out.ends[i] = at;
  }
  return out;
}();

// A scope-carrying rule as building the list reads it: the plugin its
// values belong to, and the values' JSON texts.
struct ScopedRuleUse {
  std::string_view plugin;
  std::span<const std::string_view> scope_allow;
  std::span<const std::string_view> scope_deny;
};

// What run time reads of a list of scope-carrying rules, so that the
// manifests themselves stay with the compiler.
template <const auto& list>
inline constexpr auto scoped_uses_of = [] {
  std::array<ScopedRuleUse, list.size> out{};
  for (std::size_t i = 0; i < list.size; ++i) {
    const ManifestSource& source = manifests[list.items[i].manifest];
    const ScopedRuleSource& rule = source.scoped_rules[list.items[i].index];
    out[i] = {plugin_name(source.key), rule.scope_allow, rule.scope_deny};
  }
  return out;
}();

}  // namespace corvanel::commands::builtin
