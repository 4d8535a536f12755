// The bridge installed in the engine fixture's web views as the host installs
// it: the scripts, the ipc scheme, the web-message handler, the channel
// fetcher and the greet handler, plus a test plugin ("plugin:test|...") whose
// commands shape results of any size and form.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/channel.h"
#include "bridge/dispatch.h"
#include "bridge/document_tracker.h"
#include "bridge/plugin.h"
#include "commands/access/access_list.h"
#include "engine_fixture.h"
#include "system/task_pool.h"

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

  // A view at url with the bridge installed; customize, when given, changes
  // the options last (a theme, a scheme handler of the test's own). The
  // label names the window and web view ("main" for the access list's
  // grants); a fresh one when empty.
  View& open_bridge(const std::string& url,
                    const std::function<void(View&, window::WebViewOptions&)>& customize = {},
                    std::string label = {});

  // Before the first page: calls are decided by the list as the host decides
  // them, and these plugins are found after the test's own (the test keeps
  // them alive).
  void use_access_list(const commands::AccessList& list);
  void add_plugin(Plugin& plugin);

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

  bridge::ChannelDataQueue queue_;
  // Shared with the scripts posted to the loop, which may run after the test.
  std::shared_ptr<bridge::DocumentTracker> documents_ = std::make_shared<bridge::DocumentTracker>();
  system::TaskPool pool_{2};
  HeldCalls held_;

 private:
  std::unique_ptr<Plugin> test_plugin_;
  std::unique_ptr<Plugin> channel_plugin_;
  std::vector<Plugin*> added_plugins_;
  bridge::Dispatcher dispatcher_;
  mutable std::mutex scripts_mutex_;
  std::vector<std::string> host_scripts_;
  std::size_t host_script_count_ = 0;
  bool keep_host_scripts_ = true;
};

}  // namespace corvanel::e2e
