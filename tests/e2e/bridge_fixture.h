// The bridge installed in the engine fixture's web views as the host installs
// it: the scripts, the ipc scheme, the web-message handler, the channel
// fetcher and the greet handler, plus a test plugin ("plugin:test|...") whose
// commands shape results of any size and form.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/channel.h"
#include "bridge/dispatch.h"
#include "bridge/task_pool.h"
#include "engine_fixture.h"
#include "plugin.h"

namespace corvanel::e2e {

inline constexpr std::string_view test_invoke_key = "e2e-key-0123456789ab";

class BridgeTest : public EngineTest {
 protected:
  BridgeTest();
  ~BridgeTest() override;

  // A view at url with the bridge installed; customize, when given, changes
  // the options last (a theme, a scheme handler of the test's own).
  View& open_bridge(const std::string& url,
                    const std::function<void(View&, window::WebViewOptions&)>& customize = {});

  // Scripts the host ran in pages, in order.
  std::vector<std::string> host_scripts() const;
  void clear_host_scripts();

  // Evaluates and returns the JSON text of the value, or "error: " + text.
  static std::string eval_text(View& view, const std::string& expression);

  // A page whose custom-scheme requests are refused by its content-security
  // policy, so that the bridge falls back to web messages.
  static std::string blocked_page(std::string_view body, std::string_view script = {});

  bridge::ChannelDataQueue queue_;
  bridge::TaskPool pool_{2};

 private:
  std::unique_ptr<Plugin> test_plugin_;
  std::unique_ptr<Plugin> channel_plugin_;
  bridge::Dispatcher dispatcher_;
  mutable std::mutex scripts_mutex_;
  std::vector<std::string> host_scripts_;
};

}  // namespace corvanel::e2e
