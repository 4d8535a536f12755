#include "commands/access/access_list.h"

#include <algorithm>

namespace corvanel::commands {

bool EntryContext::matches(const CallOrigin& origin) const {
  if (kind == Kind::local) return origin.is_local();
  return !origin.is_local() && origin.url && url_pattern && url_pattern->matches(*origin.url);
}

struct AccessList::Guarded {
  std::mutex mutex;
  // Converted scope values per target type: by scope id, and by plugin key.
  std::map<std::pair<std::type_index, std::uint64_t>, Converted> command_cache;
  std::map<std::pair<std::type_index, std::string>, Converted, std::less<>> global_cache;
};

AccessList::AccessList(Manifests manifests, CommandTable allowed, CommandTable denied, CommandScopes command_scopes,
                       GlobalScopes global_scopes)
    : manifests_(std::move(manifests)),
      allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      command_scopes_(std::move(command_scopes)),
      global_scopes_(std::move(global_scopes)),
      guarded_(std::make_unique<Guarded>()) {}

AccessList::AccessList() : guarded_(std::make_unique<Guarded>()) {}

AccessList::AccessList(AccessList&&) noexcept = default;
AccessList& AccessList::operator=(AccessList&&) noexcept = default;
AccessList::~AccessList() = default;

std::unique_lock<std::mutex> AccessList::lock() const { return std::unique_lock(guarded_->mutex); }

bool AccessList::has_app_manifest() const { return manifests_.find(app_manifest_key) != manifests_.end(); }

std::optional<std::vector<AccessEntry>> AccessList::check_access(std::string_view command,
                                                                 std::string_view window_label,
                                                                 std::string_view webview_label,
                                                                 const CallOrigin& origin) const {
  if (auto denied = denied_.find(command); denied != denied_.end()) {
    const auto& entries = denied->second;
    if (std::any_of(entries.begin(), entries.end(), [&](const AccessEntry& e) { return e.context.matches(origin); })) {
      return std::nullopt;
    }
  }
  const auto allowed = allowed_.find(command);
  if (allowed == allowed_.end()) return std::nullopt;

  const auto any_matches = [](const std::vector<WildcardPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const WildcardPattern& p) { return p.matches(label); });
  };
  std::vector<AccessEntry> kept;
  for (const AccessEntry& entry : allowed->second) {
    if (!entry.context.matches(origin)) continue;
    if (any_matches(entry.webview_patterns, webview_label) || any_matches(entry.window_patterns, window_label)) {
      kept.push_back(entry);
    }
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

Result<AccessList::Erased> AccessList::resolve_erased(std::span<const AccessEntry> entries,
                                                      std::string_view plugin_key, std::type_index type,
                                                      Converter convert) const {
  static const ScopeValues no_values;
  Erased out;
  std::lock_guard guard(guarded_->mutex);
  for (const AccessEntry& entry : entries) {
    if (!entry.scope_id) continue;
    const auto key = std::pair{type, *entry.scope_id};
    auto cached = guarded_->command_cache.find(key);
    if (cached == guarded_->command_cache.end()) {
      const auto values = command_scopes_.find(*entry.scope_id);
      Result<Converted> converted = convert(values == command_scopes_.end() ? no_values : values->second);
      if (!converted) return std::move(converted).error();
      cached = guarded_->command_cache.emplace(key, std::move(*converted)).first;
    }
    out.command.push_back(cached->second);
  }

  const auto global_values = global_scopes_.find(plugin_key);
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
