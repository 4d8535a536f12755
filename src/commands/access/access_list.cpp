/*
 * Answers access queries from one command index, into which construction folds the allowed and
 * denied tables. check_access and grants walk the same granting entries, the first copying them,
 * the second settling for one. Entries kept by check_access can then go to resolve_scopes, which
 * relies on resolve_erased to turn their scope ids into converted values, cached under the one
 * lock.
 */
#include "commands/access/access_list.h"

#include <algorithm>
#include <utility>

namespace corvanel::commands {

namespace {

// The names of both tables, each once, with the entries that allow and deny
// it.
CommandIndex index_of(CommandTable allowed, CommandTable denied) {
  CommandIndex index;
  std::vector<CommandIndex::EntryId> allowed_ids;
  std::vector<CommandIndex::EntryId> denied_ids;
  // Registers one name with its entries. The two id lists are shared between calls to reuse their
  // memory, so they are cleared first, or a command would inherit the ids of the one before.
  const auto add = [&](std::string_view name, std::vector<AccessEntry>* allowing, std::vector<AccessEntry>* denying) {
    allowed_ids.clear();
    denied_ids.clear();
    if (allowing != nullptr) {
      for (AccessEntry& entry : *allowing) allowed_ids.push_back(index.add_entry(std::move(entry)));
    }
    if (denying != nullptr) {
      for (AccessEntry& entry : *denying) denied_ids.push_back(index.add_entry(std::move(entry)));
    }
    index.add_command(name, allowed_ids, denied_ids);
  };
  for (auto& [name, entries] : allowed) {
    const auto denial = denied.find(name);
    add(name, &entries, denial == denied.end() ? nullptr : &denial->second);
  }
  for (auto& [name, entries] : denied) {
    // Names in both tables were added above. The test still works because only the entries were
    // moved out of allowed, not its keys: with a and b allowed and b and c denied, the first loop
    // adds a and b, this one only c.
    if (!allowed.contains(name)) add(name, nullptr, &entries);
  }
  index.finish();
  return index;
}

}  // namespace

struct AccessList::Guarded {
  std::mutex mutex;
  // Converted scope values per target type: by scope id, and by plugin key.
  std::map<std::pair<std::type_index, std::uint64_t>, Converted> command_cache;
  std::map<std::pair<std::type_index, std::string>, Converted, std::less<>> global_cache;
};

AccessList::AccessList(Manifests manifests, CommandTable allowed, CommandTable denied, CommandScopes command_scopes,
                       GlobalScopes global_scopes)
    : AccessList(std::move(manifests), index_of(std::move(allowed), std::move(denied)), std::move(command_scopes),
                 std::move(global_scopes)) {}

// manifests_ is declared before has_app_manifest_, so it is already filled when the key is looked
// up; the parameter has been moved from by then.
AccessList::AccessList(Manifests manifests, CommandIndex commands, CommandScopes command_scopes,
                       GlobalScopes global_scopes)
    : manifests_(std::move(manifests)),
      has_app_manifest_(manifests_.find(app_manifest_key) != manifests_.end()),
      commands_(std::move(commands)),
      command_scopes_(std::move(command_scopes)),
      global_scopes_(std::move(global_scopes)),
      guarded_(std::make_unique<Guarded>()) {}

AccessList::AccessList() : guarded_(std::make_unique<Guarded>()) {}

// Defaulted here, where Guarded is complete. The mutex cannot move but the pointer to it can; a
// moved-from list has none and must not resolve scopes.
AccessList::AccessList(AccessList&&) noexcept = default;
AccessList& AccessList::operator=(AccessList&&) noexcept = default;
AccessList::~AccessList() = default;

CommandTable AccessList::table(bool allowed) const {
  CommandTable out;
  commands_.for_each_command([&](std::string_view name, const std::vector<const AccessEntry*>& allowing,
                                 const std::vector<const AccessEntry*>& denying) {
    const auto& entries = allowed ? allowing : denying;
    // A command that is only denied gets no empty row in the allowed table, and the reverse.
    if (entries.empty()) return;
    auto& copies = out[std::string(name)];
    for (const AccessEntry* entry : entries) copies.push_back(*entry);
  });
  return out;
}

CommandTable AccessList::allowed_commands() const { return table(true); }
CommandTable AccessList::denied_commands() const { return table(false); }

std::optional<std::vector<AccessEntry>> AccessList::check_access(std::string_view command,
                                                                 std::string_view window_label,
                                                                 std::string_view webview_label,
                                                                 const CallOrigin& origin) const {
  std::vector<AccessEntry> kept;
  const bool granted = commands_.for_each_granting(command, window_label, webview_label, origin,
                                                   [&](const AccessEntry& entry) {
                                                     kept.push_back(entry);
                                                     return true;
                                                   });
  if (!granted) return std::nullopt;
  return kept;
}

bool AccessList::grants(std::string_view command, std::string_view window_label, std::string_view webview_label,
                        const CallOrigin& origin) const {
  return commands_.for_each_granting(command, window_label, webview_label, origin,
                                     [](const AccessEntry&) { return false; });
}

Result<AccessList::Erased> AccessList::resolve_erased(std::span<const AccessEntry> entries,
                                                      std::string_view plugin_key, std::type_index type,
                                                      Converter convert) const {
  static const ScopeValues no_values;
  Erased out;
  // Held through the conversions too, so threads asking for the same scope do not convert it
  // twice. A converter must not resolve scopes on this list, as the mutex is not recursive.
  std::lock_guard guard(guarded_->mutex);
  for (const AccessEntry& entry : entries) {
    if (!entry.scope_id) continue;
    // The type is part of the key because the cached pointer is untyped and resolve_scopes casts
    // it back to the list type of its own T.
    const auto key = std::pair{type, *entry.scope_id};
    auto cached = guarded_->command_cache.find(key);
    if (cached == guarded_->command_cache.end()) {
      const auto values = command_scopes_.find(*entry.scope_id);
      // An id with no stored values converts to empty lists. A failure ends the call and is not
      // cached, so the next call tries again.
      Result<Converted> converted = convert(values == command_scopes_.end() ? no_values : values->second);
      if (!converted) return std::move(converted).error();
      cached = guarded_->command_cache.emplace(key, std::move(*converted)).first;
    }
    out.command.push_back(cached->second);
  }

  const auto global_values = global_scopes_.find(plugin_key);
  // Having no global scope is not an error: global stays null and resolve_scopes leaves its global
  // lists empty.
  if (global_values == global_scopes_.end()) return out;
  auto key = std::pair{type, std::string(plugin_key)};
  auto cached = guarded_->global_cache.find(key);
  if (cached == guarded_->global_cache.end()) {
    Result<Converted> converted = convert(global_values->second);
    if (!converted) return std::move(converted).error();
    cached = guarded_->global_cache.emplace(std::move(key), std::move(*converted)).first;
  }
  out.global = cached->second;
  return out;
}

}  // namespace corvanel::commands
