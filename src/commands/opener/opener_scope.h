// The opener's scope: which URLs and paths pages may open, and with which
// program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commands/access/access_list.h"
#include "common/json.h"
#include "common/result.h"
#include "common/wildcard.h"

namespace corvanel::commands {

// Which program a scope entry lets a call name.
class OpenWith {
 public:
  static OpenWith default_program() { return OpenWith(Kind::default_program); }  // only calls naming none
  static OpenWith any() { return OpenWith(Kind::any); }                          // any program, or none
  static OpenWith never() { return OpenWith(Kind::never); }
  static OpenWith program(std::string name) { return OpenWith(Kind::program, std::move(name)); }

  bool accepts(const std::optional<std::string>& with) const;

 private:
  enum class Kind { default_program, any, never, program };
  explicit OpenWith(Kind kind, std::string program = {}) : kind_(kind), program_(std::move(program)) {}
  Kind kind_;
  std::string program_;
};

struct OpenerScopeEntry {
  enum class Kind { url, path };
  Kind kind = Kind::url;
  WildcardPattern pattern;  // the "url" or "path" member
  OpenWith app = OpenWith::default_program();

  // {"url": pattern} or {"path": path}, each with an optional "app" of true,
  // false or a program's name.
  static Result<OpenerScopeEntry> from_json(const json::Value& value);
};

using OpenerScope = ResolvedScopes<OpenerScopeEntry>;

// Denied entries (command scope, then global) first; then any allowed entry.
bool url_allowed(const OpenerScope& scope, std::string_view url, const std::optional<std::string>& with);
bool path_allowed(const OpenerScope& scope, std::string_view path, const std::optional<std::string>& with);

}  // namespace corvanel::commands
