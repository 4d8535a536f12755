// The access list: which commands pages may call, from which windows, web
// views and origins, and the scope values that commands read. Built once at
// start-up and never changed, so its tables are read without a lock; only the
// scope caches fill while it is used, under the list's one lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "commands/access/access_entry.h"
#include "commands/access/call_origin.h"
#include "commands/access/command_index.h"
#include "commands/access/permission_manifest.h"
#include "common/json.h"
#include "common/result.h"

namespace corvanel::commands {

struct ScopeValues {
  std::vector<json::Value> allow;
  std::vector<json::Value> deny;
};

// Scope values converted to a command's own type.
template <typename T>
struct ScopeList {
  std::vector<T> allow;
  std::vector<T> deny;
};

template <typename T>
struct ResolvedScopes {
  ScopeList<T> command;
  ScopeList<T> global;
};

using Manifests = std::map<std::string, PermissionManifest, std::less<>>;
using CommandTable = std::map<std::string, std::vector<AccessEntry>, std::less<>>;
using CommandScopes = std::map<std::uint64_t, ScopeValues>;
using GlobalScopes = std::map<std::string, ScopeValues, std::less<>>;

// Prefix of the failure when a scope value does not convert.
inline constexpr std::string_view scope_conversion_error_prefix = "error deserializing scope: ";

class AccessList {
 public:
  // An empty list: no plugin command is granted.
  AccessList();
  AccessList(Manifests manifests, CommandTable allowed, CommandTable denied, CommandScopes command_scopes,
             GlobalScopes global_scopes);
  // The same from a finished index, which a list made from constant data
  // fills without a table of its own.
  AccessList(Manifests manifests, CommandIndex commands, CommandScopes command_scopes, GlobalScopes global_scopes);
  AccessList(AccessList&&) noexcept;
  AccessList& operator=(AccessList&&) noexcept;
  ~AccessList();

  const Manifests& manifests() const { return manifests_; }
  // The tables in their given form, made on request (for inspection).
  CommandTable allowed_commands() const;
  CommandTable denied_commands() const;
  const CommandScopes& command_scopes() const { return command_scopes_; }
  const GlobalScopes& global_scopes() const { return global_scopes_; }

  // The entries that grant the call, copied out, or none. Denied entries are
  // consulted first; then entries are kept whose context matches the origin
  // and one of whose web-view patterns (tried first) or window patterns
  // matches the label.
  std::optional<std::vector<AccessEntry>> check_access(std::string_view command, std::string_view window_label,
                                                       std::string_view webview_label,
                                                       const CallOrigin& origin) const;
  // Whether check_access would keep any entry, without copying one.
  bool grants(std::string_view command, std::string_view window_label, std::string_view webview_label,
              const CallOrigin& origin) const;

  bool has_app_manifest() const { return has_app_manifest_; }

  // The command scope (the entries' scope ids, in entry order) and the global
  // scope of plugin_key, converted to T once and cached. Takes the lock.
  // T provides: static Result<T> from_json(const json::Value&).
  template <typename T>
  Result<ResolvedScopes<T>> resolve_scopes(std::span<const AccessEntry> entries, std::string_view plugin_key) const;

 private:
  using Converted = std::shared_ptr<const void>;
  using Converter = Result<Converted> (*)(const ScopeValues&);
  struct Erased {
    std::vector<Converted> command;  // one per scope id, in entry order
    Converted global;                // null when the plugin has no global scope
  };
  struct Guarded;

  Result<Erased> resolve_erased(std::span<const AccessEntry> entries, std::string_view plugin_key,
                                std::type_index type, Converter convert) const;

  template <typename T>
  static Result<Converted> convert_values(const ScopeValues& values);

  CommandTable table(bool allowed) const;

  Manifests manifests_;
  bool has_app_manifest_ = false;
  CommandIndex commands_;
  CommandScopes command_scopes_;
  GlobalScopes global_scopes_;
  std::unique_ptr<Guarded> guarded_;  // the lock and the scope caches
};

template <typename T>
Result<AccessList::Converted> AccessList::convert_values(const ScopeValues& values) {
  auto list = std::make_shared<ScopeList<T>>();
  for (auto [from, to] : {std::pair{&values.allow, &list->allow}, std::pair{&values.deny, &list->deny}}) {
    to->reserve(from->size());
    for (const json::Value& value : *from) {
      Result<T> converted = T::from_json(value);
      if (!converted) return make_error(std::string(scope_conversion_error_prefix) + converted.error().message);
      to->push_back(std::move(*converted));
    }
  }
  return Converted(std::move(list));
}

template <typename T>
Result<ResolvedScopes<T>> AccessList::resolve_scopes(std::span<const AccessEntry> entries,
                                                     std::string_view plugin_key) const {
  Result<Erased> erased = resolve_erased(entries, plugin_key, std::type_index(typeid(T)), &convert_values<T>);
  if (!erased) return std::move(erased).error();
  // The cached lists are immutable once made, so they are read without the lock.
  ResolvedScopes<T> out;
  for (const Converted& part : erased->command) {
    const auto& list = *static_cast<const ScopeList<T>*>(part.get());
    out.command.allow.insert(out.command.allow.end(), list.allow.begin(), list.allow.end());
    out.command.deny.insert(out.command.deny.end(), list.deny.begin(), list.deny.end());
  }
  if (erased->global) out.global = *static_cast<const ScopeList<T>*>(erased->global.get());
  return out;
}

}  // namespace corvanel::commands
