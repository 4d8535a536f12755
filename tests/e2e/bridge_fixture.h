// The bridge installed in the engine fixture's web views by the host's own
// wiring (HostBridge) and built-in groups, with the greet handler, plus a
// test plugin ("plugin:test|...") whose commands shape results of any size
// and form. What the fixture supplies is what the host would: the table of
// live web views, the script runner, the queue, the document tracker and the
// event router.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/channel.h"
#include "bridge/dispatch.h"
#include "bridge/document_tracker.h"
#include "bridge/events/event_router.h"
#include "bridge/plugin.h"
#include "commands/access/access_list.h"
#include "commands/groups/command_group.h"
#include "commands/groups/resource_table.h"
#include "engine_fixture.h"
#include "host_bridge.h"
#include "system/task_pool.h"
#include "unresponsive_pages.h"

namespace corvanel::e2e {

inline constexpr std::string_view test_invoke_key = "e2e-key-0123456789ab";

// Calls to "plugin:test|held" wait here, each with its arguments, until the
// test answers them: many calls can be in flight at once, and their answers
// can come late, from other threads, in any order.
class HeldCalls {
 public:
  void hold(bridge::InvokeResponder responder, json::Value arguments);
  std::size_t size() const;
  // Waits until `count` calls are held; false when the time runs out.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout);
  // Answers every held call with its own arguments, newest first, from
  // `threads` threads at once, and returns how many it answered.
  std::size_t answer_all(unsigned threads = 4);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<bridge::InvokeResponder, json::Value>> calls_;
};

class BridgeTest : public EngineTest {
 protected:
  BridgeTest();
  ~BridgeTest() override;

  // A view at url with the bridge installed by the host's own wiring;
  // customize, when given, changes the options last (a theme, a scheme
  // handler of the test's own). The label names the window and web view
  // ("main" for the access list's grants); a fresh one when empty.
  View& open_bridge(const std::string& url,
                    const std::function<void(View&, window::WebViewOptions&)>& customize = {},
                    std::string label = {});

  // Before the first page: calls are decided by the list as the host decides
  // them (or by a decision of the test's own), these plugins are found after
  // the test's own plugin as the application's plugins are (the test keeps
  // them alive), and these built-in groups come after them (all of them when
  // not set, as in the host).
  void use_access_list(const commands::AccessList& list);
  void set_access_decision(bridge::AccessDecision decision);
  void add_plugin(Plugin& plugin);
  void use_groups(std::vector<std::string_view> names);

  // Scripts the host ran in pages, in order.
  std::vector<std::string> host_scripts() const;
  void clear_host_scripts();
  // Counts the scripts without keeping them (soak tests).
  void keep_host_scripts(bool keep);
  std::size_t host_script_count() const;

  // Evaluates and returns the JSON text of the value, or "error: " + text.
  static std::string eval_text(View& view, const std::string& expression,
                               std::chrono::milliseconds timeout = default_timeout);

  // A page whose custom-scheme requests are refused by its content-security
  // policy, so that the bridge falls back to web messages.
  static std::string blocked_page(std::string_view body, std::string_view script = {});

  // Queues a body for the document the view shows now, as an answer to
  // that page would be, and returns its data id.
  std::uint32_t queue_for_page(View& view, bridge::InvokeResponseBody body);

  bridge::ChannelDataQueue queue_;
  // Shared with the scripts posted to the loop, which may run after the test.
  std::shared_ptr<bridge::DocumentTracker> documents_ = std::make_shared<bridge::DocumentTracker>();
  // Dispatch and window events run on the loop thread, so event scripts are
  // handed to the engine at once, as the host does.
  bridge::EventRouter router_{[](const std::string& label, const std::string& script) {
    return EngineEnvironment::platform().evaluate_script(label, script);
  }};
  commands::ResourceTable resources_;
  // What the built-in groups read; a test may change it before the first page.
  std::shared_ptr<commands::GroupServices> services_;
  system::TaskPool pool_{2};
  HeldCalls held_;
  // Pages that stop answering are asked about as the host asks, in the
  // engine's own question window.
  UnresponsivePages unresponsive_{EngineEnvironment::platform(), "corvanel"};

 private:
  HostBridge& wiring();
  void on_window_event(const window::WindowEvent& event);

  std::unique_ptr<Plugin> test_plugin_;
  std::vector<Plugin*> added_plugins_;
  std::optional<std::vector<std::string_view>> group_names_;
  std::vector<std::unique_ptr<Plugin>> groups_;
  bridge::AccessDecision access_decision_;
  std::unique_ptr<HostBridge> wiring_;
  mutable std::mutex live_mutex_;
  std::set<std::string> live_;  // web views not yet gone
  mutable std::mutex scripts_mutex_;
  std::vector<std::string> host_scripts_;
  std::size_t host_script_count_ = 0;
  bool keep_host_scripts_ = true;
};

}  // namespace corvanel::e2e
