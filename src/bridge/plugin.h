// A named group of commands that pages address as "plugin:<name>|<command>".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/invoke.h"
#include "common/json.h"
#include "common/result.h"

namespace corvanel {

namespace commands {
class AccessList;
}

class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual std::string_view name() const = 0;

  // Called once, in plugin-list order, with the plugin's configuration entry
  // (null when it has none). An error stops start-up.
  virtual Result<void> initialize(const json::Value& settings) {
    (void)settings;
    return {};
  }

  // Called once, before initialize(), with the run's access list, which
  // outlives the plugin. Plugins whose commands read scope values keep it.
  virtual void use_access_list(const commands::AccessList& list) { (void)list; }

  // Script run at the start of every document, before the page's own; the
  // host wraps it in a function of its own. Empty when the plugin has none.
  virtual std::optional<std::string> page_script() const { return std::nullopt; }

  // Takes one call whose command is already reduced to the part after "|".
  // Returns false, without answering, when the command is not its own.
  virtual bool handle(bridge::Invoke& invoke) = 0;

  // Asked before every navigation of every web view; false refuses it.
  virtual bool allows_navigation(const std::string& url) {
    (void)url;
    return true;
  }
};

}  // namespace corvanel
