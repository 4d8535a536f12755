/*
 * Decides whether a page may open a target with a given program. from_json turns each JSON entry
 * into a kind, a wildcard pattern and a rule on the program, and the two checks at the end match a
 * target against entries of their own kind. A target that no entry matches is refused.
 */
#include "commands/opener/opener_scope.h"

#include <algorithm>

namespace corvanel::commands {
namespace {

constexpr std::string_view entry_shape =
    "expected an object with a \"url\" or a \"path\" text member and an optional \"app\" of true, false or a "
    "program name";

// Kind, pattern and program must all fit, for deny entries as well: one without "app" denies just
// the calls that name no program, and one with "app" false matches nothing.
bool any_match(const std::vector<OpenerScopeEntry>& entries, OpenerScopeEntry::Kind kind, std::string_view text,
               const std::optional<std::string>& with) {
  return std::any_of(entries.begin(), entries.end(), [&](const OpenerScopeEntry& e) {
    return e.kind == kind && e.pattern.matches(text) && e.app.accepts(with);
  });
}

bool allowed(const OpenerScope& scope, OpenerScopeEntry::Kind kind, std::string_view text,
             const std::optional<std::string>& with) {
  if (any_match(scope.command.deny, kind, text, with) || any_match(scope.global.deny, kind, text, with)) return false;
  return any_match(scope.command.allow, kind, text, with) || any_match(scope.global.allow, kind, text, with);
}

}  // namespace

bool OpenWith::accepts(const std::optional<std::string>& with) const {
  switch (kind_) {
    case Kind::default_program:
      return !with;
    case Kind::any:
      return true;
    case Kind::never:
      return false;
    case Kind::program:
      // Compares the names exactly: an entry for "Editor" doesn't accept "editor".
      return with && *with == program_;
  }
  return false;
}

Result<OpenerScopeEntry> OpenerScopeEntry::from_json(const json::Value& value) {
  if (!value.is_object()) return make_error(std::string(entry_shape));
  // The empty pattern only fills the member until the entry's own is compiled; the default program
  // rule stays if "app" is missing or null.
  OpenerScopeEntry entry{Kind::url, *WildcardPattern::compile(""), OpenWith::default_program()};
  const json::Value* text = value.find("url");
  // "url" wins when both members are present, so {"url": 5, "path": "/a"} fails below instead of
  // falling back to its path.
  if (!text) {
    text = value.find("path");
    entry.kind = Kind::path;
  }
  if (!text || !text->is_string()) return make_error(std::string(entry_shape));
  Result<WildcardPattern> pattern = WildcardPattern::compile(text->as_string());
  if (!pattern) return std::move(pattern).error();
  entry.pattern = std::move(*pattern);
  if (const json::Value* app = value.find("app"); app && !app->is_null()) {
    if (app->is_bool()) {
      entry.app = app->as_bool() ? OpenWith::any() : OpenWith::never();
    } else if (app->is_string()) {
      entry.app = OpenWith::program(app->as_string());
    } else {
      return make_error(std::string(entry_shape));
    }
  }
  return entry;
}

bool url_allowed(const OpenerScope& scope, std::string_view url, const std::optional<std::string>& with) {
  return allowed(scope, OpenerScopeEntry::Kind::url, url, with);
}

bool path_allowed(const OpenerScope& scope, std::string_view path, const std::optional<std::string>& with) {
  return allowed(scope, OpenerScopeEntry::Kind::path, path, with);
}

}  // namespace corvanel::commands
