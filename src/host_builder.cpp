/*
 * Draws the invoke key before a builder exists, so a failed draw gives an error and no builder,
 * and keeps plugin names unique.
 */
#include "host_builder.h"

#include <algorithm>

namespace corvanel {

Result<HostBuilder> HostBuilder::create(const InvokeKeySource& make_invoke_key) {
  auto key = make_invoke_key();
  if (!key) return std::move(key).error();
  return HostBuilder(std::move(*key));
}

void HostBuilder::register_plugin(std::unique_ptr<Plugin> plugin) {
  // Registering a, b and then a again leaves b, a.
  std::erase_if(plugins_, [&](const auto& existing) { return existing->name() == plugin->name(); });
  plugins_.push_back(std::move(plugin));
}

void HostBuilder::set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }

}  // namespace corvanel
