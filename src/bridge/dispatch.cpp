/*
 * Takes a command request through the invoke-key check, then the access decision, then routing by
 * prefix to a plugin or to the application handler. Refusals after the key check are sent as
 * rejections, while a plugin or handler that takes the call is left to answer it.
 */
#include "bridge/dispatch.h"

#include <cstdio>

#include "bridge/invoke_key.h"
#include "bridge/names.h"
#include "bridge/plugin.h"

namespace corvanel::bridge {

std::string plugin_not_found_text(std::string_view plugin) {
  return "plugin " + std::string(plugin) + " not found";
}

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

void Dispatcher::dispatch(Invoke&& invoke) const {
  const std::optional<std::string_view> key = invoke.request.invoke_key.text();
  if (!key || !keys_equal(*key, invoke_key_)) {
    std::fwrite(invoke_key_mismatch_line.data(), 1, invoke_key_mismatch_line.size(), stderr);
    return;
  }

  const std::string& command = invoke.request.command;
  // The channel-data fetch bypasses the access decision; the queue's label check still limits each
  // body to its own web view.
  if (access_ && command != fetch_channel_data_command) {
    static const Url no_url;
    Result<void> allowed = access_(command, invoke.webview.window_label, invoke.webview.webview_label,
                                   invoke.request.url ? *invoke.request.url : no_url);
    if (!allowed) {
      invoke.responder.reject(json::Value(std::move(allowed).error().message));
      return;
    }
  }

  if (command.starts_with(plugin_command_prefix)) {
    const std::string_view rest = std::string_view(command).substr(plugin_command_prefix.size());
    const std::size_t bar = rest.find('|');
    // Without a bar the whole rest is the plugin name and the command stays empty. "a|b|c" gives
    // plugin a and command b, and what follows the second bar is dropped.
    const std::string_view plugin_name = rest.substr(0, bar);
    std::string_view command_part;
    if (bar != std::string_view::npos) {
      command_part = rest.substr(bar + 1);
      command_part = command_part.substr(0, command_part.find('|'));
    }
    Plugin* plugin = find_plugin_ ? find_plugin_(plugin_name) : nullptr;
    if (plugin == nullptr) {
      invoke.responder.reject(json::Value(plugin_not_found_text(plugin_name)));
      return;
    }
    // The copy must come before the assignment: command_part and plugin_name are views into the
    // very string that the next line overwrites.
    std::string command_name(command_part);
    invoke.request.command = command_name;
    if (!plugin->handle(invoke)) invoke.responder.reject(json::Value(command_not_found_text(command_name)));
    return;
  }

  if (!command_handler_ || !command_handler_(invoke)) {
    invoke.responder.reject(json::Value(command_not_found_text(command)));
  }
}

}  // namespace corvanel::bridge
