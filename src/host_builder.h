// What the application hands the host before it runs: its plugins, its
// command handler, and the per-run invoke key drawn when the builder is made.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invoke.h"
#include "bridge/plugin.h"
#include "common/result.h"

namespace corvanel {

// Takes the calls addressed to the application itself (no "plugin:" prefix).
// Returns false, without answering, for a command that is not its own.
using CommandHandler = std::function<bool(bridge::Invoke&)>;

class HostBuilder {
 public:
  using InvokeKeySource = std::function<Result<std::string>()>;

  // Draws the run's invoke key; fails when the random source does.
  static Result<HostBuilder> create(const InvokeKeySource& make_invoke_key);

  // Adds the plugin at the end of the list, after removing any plugin
  // registered under the same name.
  void register_plugin(std::unique_ptr<Plugin> plugin);
  // Replaces the current handler.
  void set_command_handler(CommandHandler handler);

  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  std::vector<std::unique_ptr<Plugin>> take_plugins() { return std::move(plugins_); }
  const CommandHandler& command_handler() const { return command_handler_; }
  const std::string& invoke_key() const { return invoke_key_; }

 private:
  explicit HostBuilder(std::string invoke_key) : invoke_key_(std::move(invoke_key)) {}

  std::string invoke_key_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler command_handler_;
};

}  // namespace corvanel
