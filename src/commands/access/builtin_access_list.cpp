#include "commands/access/builtin_access_list.h"

#include <algorithm>
#include <array>
#include <iterator>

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
constexpr std::string_view name_at(const Names& names, std::size_t i) {
  const std::size_t start = i == 0 ? 0 : names.ends[i - 1];
  return std::string_view(names.text.data() + start, names.ends[i] - start);
}

// The built-in list's command index, made by the compiler: every command is
// allowed, denied, or both, by the one grant, whose entry (number 0) serves
// local pages alone (grant_entry), so a command's local entries are its own
// and it has no remote ones. Building the context then costs no sorting,
// hashing or allocation for it.
template <const auto& allowed_list, const auto& denied_list>
struct BuiltinCommandTables {
  using Command = CommandIndex::Command;
  struct Item {
    std::string_view name;
    bool allowed = false;
    bool denied = false;
  };
  static constexpr auto& allowed = builtin::items_of<allowed_list>;
  static constexpr auto& denied = builtin::items_of<denied_list>;
  static constexpr auto& allowed_names = builtin::full_names_of<allowed_list>;
  static constexpr auto& denied_names = builtin::full_names_of<denied_list>;

  static constexpr bool in(const auto& list, const builtin::CommandRef& ref) {
    for (const auto& other : list) {
      if (other == ref) return true;
    }
    return false;
  }
  static constexpr std::size_t denied_only = [] {
    std::size_t count = 0;
    for (const auto& ref : denied) count += in(allowed, ref) ? 0 : 1;
    return count;
  }();
  static constexpr std::size_t count = allowed.size() + denied_only;

  // Every command once, in name order.
  static constexpr std::array<Item, count> items = [] {
    std::array<Item, count> out{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < allowed.size(); ++i) out[at++] = {name_at(allowed_names, i), true, in(denied, allowed[i])};
    for (std::size_t i = 0; i < denied.size(); ++i) {
      if (!in(allowed, denied[i])) out[at++] = {name_at(denied_names, i), false, true};
    }
    std::sort(out.begin(), out.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    return out;
  }();
  static constexpr std::size_t name_bytes = [] {
    std::size_t total = 0;
    for (const Item& item : items) total += item.name.size();
    return total;
  }();
  static constexpr std::array<char, name_bytes> names = [] {
    std::array<char, name_bytes> out{};
    std::size_t at = 0;
    for (const Item& item : items) {
      for (char c : item.name) out[at++] = c;
    }
    return out;
  }();
  static constexpr std::array<CommandIndex::EntryId, 1> refs = {0};
  static constexpr std::array<Command, count> commands = [] {
    constexpr CommandIndex::Range grant{0, 1};
    constexpr CommandIndex::Range none{0, 0};
    std::array<Command, count> out{};
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const Item& item = items[i];
      Command& command = out[i];
      command.name_at = at;
      command.name_size = static_cast<std::uint32_t>(item.name.size());
      at += command.name_size;
      command.allowed = item.allowed ? grant : none;
      command.denied = item.denied ? grant : none;
      command.local_allowed = command.allowed;
      command.denied_locally = item.denied;
    }
    return out;
  }();
  static constexpr std::array<std::uint32_t, CommandIndex::slot_count_for(count)> slots = [] {
    std::array<std::uint32_t, CommandIndex::slot_count_for(count)> out{};
    CommandIndex::fill_slots(out, static_cast<std::uint32_t>(count), [](std::uint32_t i) { return items[i].name; });
    return out;
  }();

  static CommandIndex::Tables tables() {
    return {std::string_view(names.data(), names.size()), refs, commands, slots};
  }
};

using MainGrantTables = BuiltinCommandTables<builtin::main_grant_allowed, builtin::main_grant_denied>;

}  // namespace

Result<std::vector<json::Value>> parse_builtin_json(std::span<const std::string_view> texts) {
  if (texts.empty()) return std::vector<json::Value>{};
  // Read as the items of one array: a parse costs far more to set up than
  // these few short texts cost to read. A text that is not one value breaks
  // the array or changes its count, unless a neighbour mends it: the test of
  // the built-in values reads each one.
  std::string joined = "[";
  for (std::string_view text : texts) {
    if (joined.size() > 1) joined += ',';
    joined += text;
  }
  joined += ']';
  Result<json::Value> parsed = json::parse(joined);
  if (!parsed) return std::move(parsed).error();
  json::Array& items = parsed->as_array();
  if (items.size() != texts.size()) return make_error("a built-in scope text is not one JSON value");
  return std::move(items);
}

Result<AccessList> build_builtin_access_list() {
  // The grant was expanded from the manifests when the program was compiled,
  // so the list needs only its outcome; the manifests' rules, hundreds of
  // small records, are made only when asked for.
  Result<AccessEntry> entry = grant_entry(builtin::main_grant);
  if (!entry) return std::move(entry).error();
  std::vector<AccessEntry> entries;
  entries.push_back(std::move(*entry));
  CommandIndex commands = CommandIndex::over(MainGrantTables::tables(), std::move(entries));

  // Scope values of rules that name no command belong to their plugin as a
  // whole.
  GlobalScopes global_scopes;
  for (const builtin::ScopedRuleUse& scoped : builtin::scoped_uses_of<builtin::main_grant_scoped_rules>) {
    ScopeValues& values = global_scopes[std::string(scoped.plugin)];
    for (auto [texts, out] : {std::pair{scoped.scope_allow, &values.allow}, std::pair{scoped.scope_deny, &values.deny}}) {
      Result<std::vector<json::Value>> parsed = parse_builtin_json(texts);
      if (!parsed) return std::move(parsed).error();
      out->insert(out->end(), std::make_move_iterator(parsed->begin()), std::make_move_iterator(parsed->end()));
    }
  }
  return AccessList({}, std::move(commands), {}, std::move(global_scopes));
}

}  // namespace corvanel::commands
