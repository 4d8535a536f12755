/*
 * Makes a Host whose pages report their ticks through the bridge. SetUp makes the data folder
 * redirect before build makes the platform and the host. build shapes the requested windows from
 * the built-in context's first one and leaves the result in host_.
 */
#include "host_fault_fixture.h"

#include "builtin_context.h"
#include "engine_fixture.h"
#include "host_builder.h"

namespace corvanel::e2e {

std::optional<std::string> ReadyScriptPlugin::page_script() const {
  // Without close-after-ticks the limit is 0 and the page does not close itself; with 120 it
  // reports at 0, 50 and 100, then closes at 120.
  return std::string(R"JS(
  if (location.origin === 'http://bridge.localhost') {
    window.addEventListener('DOMContentLoaded', () => {
      const bridge = window.__BRIDGE_INTERNALS__;
      let ticks = 0;
      const limit = Number(new URLSearchParams(location.search).get('close-after-ticks') || 0);
      const handler = bridge.transformCallback(() => {
        ticks++;
        if (ticks % 50 === 0) bridge.invoke('soak_ticks', { ticks });
        if (limit && ticks === limit) window.close();
      });
      bridge.invoke('soak_ready', { handler });
      bridge.invoke('soak_ticks', { ticks });
    });
  })JS");
}

void HostFaultTest::SetUp() {
  auto folder = make_scratch_folder("corvanel-fault");
  ASSERT_TRUE(folder.ok()) << folder.error().message;
  scratch_ = *folder;
  data_home_ = std::make_unique<backend::DataHomeRedirect>(scratch_);
}

void HostFaultTest::TearDown() {
  // The redirect was made on scratch_, so it ends before that folder is removed.
  data_home_.reset();
  remove_scratch_folder(scratch_);
}

// A failed assertion returns from here alone and leaves host_ unset.
void HostFaultTest::build(const std::vector<std::pair<std::string, std::string>>& windows, CommandHandler commands) {
  auto platform = backend::make_platform({}, {});
  ASSERT_TRUE(platform.ok()) << platform.error().message;
  platform_ = std::move(*platform);

  auto builder = HostBuilder::create([] { return Result<std::string>(std::string("fault-key-0123456789")); });
  ASSERT_TRUE(builder.ok());
  builder->register_plugin(std::make_unique<ReadyScriptPlugin>());
  builder->set_command_handler(std::move(commands));
  auto context = build_builtin_context();
  ASSERT_TRUE(context.ok()) << context.error().message;
  // A copy, because the clear below would leave a reference dangling.
  const WindowConfig main = context->config.windows.at(0);
  context->config.windows.clear();
  for (const auto& [label, url] : windows) {
    WindowConfig config = main;
    config.label = label;
    config.url.value = url;
    context->config.windows.push_back(std::move(config));
  }
  // Declared after platform_, host_ is destroyed before the platform it was given.
  host_ = std::make_unique<Host>(std::move(*builder), std::move(*context), *platform_);
}

}  // namespace corvanel::e2e
