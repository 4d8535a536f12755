// Routes a decoded command request to the plugin or the application handler
// that takes it, after the invoke-key check and the access decision.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/invoke.h"
#include "common/result.h"
#include "common/url.h"

namespace corvanel {
class Plugin;
}

namespace corvanel::bridge {

// Decides whether the page at url, in that web view of that window, may call
// the command. The error's text is the page's rejection.
using AccessDecision = std::function<Result<void>(std::string_view command, const std::string& window_label,
                                                  const std::string& webview_label, const Url& url)>;
// The registered plugin of exactly that name, or nullptr.
using PluginLookup = std::function<Plugin*(std::string_view name)>;
// Takes an application command and returns true, or returns false without
// answering when the command is not its own.
using CommandHandler = std::function<bool(Invoke& invoke)>;

std::string plugin_not_found_text(std::string_view plugin);
std::string command_not_found_text(std::string_view command);

// What the invoke-key check writes to standard error. It names neither key.
inline constexpr std::string_view invoke_key_mismatch_line =
    "corvanel: dropped a command request whose invoke key does not match this run's key\n";

class Dispatcher {
 public:
  explicit Dispatcher(std::string invoke_key) : invoke_key_(std::move(invoke_key)) {}

  // Without a decision every command is allowed.
  void set_access_decision(AccessDecision decision) { access_ = std::move(decision); }
  void set_plugin_lookup(PluginLookup lookup) { find_plugin_ = std::move(lookup); }
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }

  // Answers through the invoke's responder, now or later; a request with the
  // wrong invoke key is dropped unanswered. On the loop thread.
  void dispatch(Invoke&& invoke) const;

 private:
  std::string invoke_key_;
  AccessDecision access_;
  PluginLookup find_plugin_;
  CommandHandler command_handler_;
};

}  // namespace corvanel::bridge
