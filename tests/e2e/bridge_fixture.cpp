/*
 * Runs a real HostBridge against engine web views and lets tests decide what commands answer, and
 * when. The first open_bridge call builds the wiring from the choices made so far, and later pages
 * share it; each page then gets the bridge's handlers wrapped so that its traffic is recorded. A
 * call passes from the page through HostBridge to the plugin lookup, and its answer returns as an
 * HTTP response or as a script posted to the loop. When a web view closes, it leaves the live
 * table and its state is dropped. live_mutex_ guards that table, scripts_mutex_ the script log and
 * its count.
 */
#include "bridge_fixture.h"

#include <atomic>
#include <thread>

#include "builtin_groups.h"
#include "commands/access/access_decision.h"
#include "commands/app_command_handler.h"
#include "commands/arguments.h"
#include "system/known_folders.h"

namespace corvanel::e2e {
namespace {

// Commands that give results of a chosen form and size:
//   echo: the arguments back (JSON as JSON text, bytes as bytes)
//   inspect: {"kind": "json"|"bytes", "value": ...}
//   sized {kind: "array"|"object"|"string"|"bytes", length}: a result of
//     exactly that many bytes
//   stream {channel, large}: three messages on a page channel, then its end
//   held: waits in HeldCalls until the test answers it with its arguments
class TestPlugin : public Plugin {
 public:
  TestPlugin(system::TaskPool& pool, bridge::ChannelDataQueue& queue, HeldCalls& held)
      : pool_(pool), queue_(queue), held_(held) {}
  std::string_view name() const override { return "test"; }

  // Returns true for a command it knows even when the arguments are rejected, since the call has
  // then been answered; false means no answer was given.
  bool handle(bridge::Invoke& invoke) override {
    const std::string& command = invoke.request.command;
    if (command == "echo") {
      if (auto* bytes = std::get_if<http::Bytes>(&invoke.request.body)) {
        invoke.responder.resolve_bytes(*bytes);
      } else {
        invoke.responder.resolve_json(json::write(std::get<json::Value>(invoke.request.body)));
      }
      return true;
    }
    if (command == "held") {
      // A bytes body has no JSON form here, so such a call is held with a default json::Value.
      const auto* arguments = std::get_if<json::Value>(&invoke.request.body);
      held_.hold(invoke.responder, arguments ? *arguments : json::Value());
      return true;
    }
    if (command == "inspect") {
      json::Object report;
      if (auto* bytes = std::get_if<http::Bytes>(&invoke.request.body)) {
        json::Array numbers;
        for (auto byte : *bytes) numbers.emplace_back(static_cast<int>(byte));
        report = {{"kind", json::Value("bytes")}, {"value", json::Value(std::move(numbers))}};
      } else {
        report = {{"kind", json::Value("json")}, {"value", std::get<json::Value>(invoke.request.body)}};
      }
      invoke.responder.resolve_json(json::write(json::Value(std::move(report))));
      return true;
    }
    if (command == "sized") {
      const commands::CommandArguments arguments("sized", invoke.request);
      auto kind = arguments.string("kind");
      auto length = arguments.u32("length");
      // When both arguments are bad, the error for kind is the one reported.
      if (!kind || !length) {
        commands::reject_with(invoke, kind ? length.error() : kind.error());
        return true;
      }
      invoke.responder.respond(bridge::InvokeResponse::ok(sized(*kind, *length)));
      return true;
    }
    if (command == "stream") {
      const commands::CommandArguments arguments("stream", invoke.request);
      // Two steps can fail, each with its own error: the value must be text, and the text must
      // parse as a channel. "nope" is refused as a channel string, "__CHANNEL__:x" for its ID.
      auto channel = arguments.decode<std::uint32_t>("channel", [](const json::Value& value) -> Result<std::uint32_t> {
        auto text = commands::as_string(value);
        if (!text) return text.error();
        return bridge::parse_channel_argument(*text);
      });
      if (!channel) {
        commands::reject_with(invoke, channel.error());
        return true;
      }
      // The owner and the runner are worked out now, while invoke is at hand, so the messages
      // belong to the document that was current at the call. The shared pointer keeps the channel
      // alive in the worker after handle returns.
      auto page = std::make_shared<bridge::PageChannel>(*channel, owner_for(invoke), run_for(invoke), queue_);
      // Sent from a worker, as asynchronous commands do.
      pool_.spawn([page, responder = invoke.responder]() mutable {
        // One message of each form: 7 bytes of JSON, raw bytes, and 9000 bytes of JSON, which is
        // above the 8192 that the tests take as the limit for structured results. They get indexes
        // 0 to 2, and the end record carries 3.
        page->send(bridge::JsonText{R"({"n":0})"});
        page->send(http::Bytes{1, 2, 3});
        page->send(sized("array", 9000));
        page->close();
        responder.resolve_json("null");
      });
      return true;
    }
    return false;
  }

  // Both must be set before the first stream call, which calls them unchecked; the BridgeTest
  // constructor does so.
  std::function<bridge::ScriptRunner(const bridge::Invoke&)> run_for;
  std::function<bridge::DataOwner(const bridge::Invoke&)> owner_for;

 private:
  // The length includes the JSON wrapping: 4 bytes for an array, 8 for an object, 2 for a string.
  // An array of length 10 thus holds 6 x characters. A kind that is not bytes, array or object
  // gives a string.
  static bridge::InvokeResponseBody sized(std::string_view kind, std::uint32_t length) {
    if (kind == "bytes") {
      http::Bytes bytes(length);
      // The pattern repeats every 251 bytes, out of step with power-of-two block sizes, so a lost
      // or moved block changes the values: byte 256 is 5, not 0. The page's check computes the
      // same formula.
      for (std::uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
      return bytes;
    }
    // ["xxx…"], {"a":"xxx…"} or "xxx…" of exactly length bytes.
    const std::string open = kind == "array" ? "[\"" : kind == "object" ? "{\"a\":\"" : "\"";
    const std::string close = kind == "array" ? "\"]" : kind == "object" ? "\"}" : "\"";
    std::string text = open;
    text.append(length - open.size() - close.size(), 'x');
    text += close;
    return bridge::JsonText{std::move(text)};
  }

  system::TaskPool& pool_;
  bridge::ChannelDataQueue& queue_;
  HeldCalls& held_;
};

}  // namespace

void HeldCalls::hold(bridge::InvokeResponder responder, json::Value arguments) {
  {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(std::move(responder), std::move(arguments));
  }
  // Notified after the lock is released, so a woken waiter need not block on the mutex again.
  changed_.notify_all();
}

std::size_t HeldCalls::size() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

bool HeldCalls::wait_for(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping too, so calls held before this wait count.
  return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

std::size_t HeldCalls::answer_all(unsigned threads) {
  std::vector<std::pair<bridge::InvokeResponder, json::Value>> calls;
  {
    std::lock_guard lock(mutex_);
    // Taking the whole list out lets the answers run without the mutex; a call held meanwhile goes
    // into the emptied list and waits for the next round.
    calls.swap(calls_);
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // Each worker claims the next index from the shared counter, so no call is answered twice.
      // With three calls, indexes 0, 1, 2 pick calls 2, 1, 0. With several threads only the
      // claiming runs newest first; the answers may finish in another order.
      for (std::size_t i = next++; i < calls.size(); i = next++) {
        auto& [responder, arguments] = calls[calls.size() - 1 - i];
        responder.resolve_json(json::write(arguments));
      }
    });
  }
  // The workers use calls and next by reference, so they must end before these locals do.
  for (auto& worker : workers) worker.join();
  return calls.size();
}

BridgeTest::BridgeTest() : services_(std::make_shared<commands::GroupServices>()) {
  auto test_plugin = std::make_unique<TestPlugin>(pool_, queue_, held_);
  test_plugin->run_for = [](const bridge::Invoke& invoke) -> bridge::ScriptRunner {
    // The label is copied because the runner is used from a pool thread after the invoke has gone.
    const std::string label = invoke.webview.webview_label;
    return [label](std::string script) {
      EngineEnvironment::platform().post(
          [label, script = std::move(script)] { (void)EngineEnvironment::platform().evaluate_script(label, script); });
    };
  };
  // Holds its own share of the tracker. The label, document and origin together say whose data it
  // is; queue_for_page builds the same three for data that a test queues itself.
  test_plugin->owner_for = [documents = documents_](const bridge::Invoke& invoke) {
    const std::string& label = invoke.webview.webview_label;
    return bridge::DataOwner{label, documents->current(label), bridge::origin_of(invoke.request.url.get())};
  };
  test_plugin_ = std::move(test_plugin);
  services_->platform = &platform();
  services_->resources = &resources_;
  services_->app = {"corvanel", "0.1.0", "com.corvanel.app", "0.1.0"};
  // Copies the table under the lock, so callers work on a snapshot. The window and its web view
  // share one label here.
  services_->webviews = [this] {
    std::lock_guard lock(live_mutex_);
    std::vector<bridge::WebViewRef> list;
    for (const auto& label : live_) list.push_back({label, label});
    return list;
  };
  services_->environment = system::process_environment();
  services_->current_directory = [] { return system::current_directory(); };
}

BridgeTest::~BridgeTest() = default;

void BridgeTest::use_access_list(const commands::AccessList& list) {
  access_decision_ = commands::make_access_hook(list);
}

void BridgeTest::set_access_decision(bridge::AccessDecision decision) { access_decision_ = std::move(decision); }

void BridgeTest::add_plugin(Plugin& plugin) { added_plugins_.push_back(&plugin); }

// An empty list means no built-in groups, unlike never calling this, which means all of them. The
// names are views, so their text must last until the first page is opened.
void BridgeTest::use_groups(std::vector<std::string_view> names) { group_names_ = std::move(names); }

// Built at the first page, from what the test chose by then.
HostBridge& BridgeTest::wiring() {
  if (wiring_) return *wiring_;
  const auto names = group_names_.value_or(std::vector<std::string_view>(builtin_group_names().begin(),
                                                                         builtin_group_names().end()));
  auto groups = make_builtin_groups(names, {services_, router_, queue_, *documents_});
  // A failure is recorded but does not stop the test, which goes on without built-in groups.
  EXPECT_TRUE(groups.ok()) << groups.error().message;
  if (groups) groups_ = std::move(*groups);
  // Each script is counted and kept, then run only while the document that
  // asked is still shown, as the host does.
  DocumentScriptRunner run_in_document = [this](const std::string& label, bridge::DocumentTracker::Document document,
                                                std::string script, const window::MessageReply& reply) {
    {
      // Logged before the script is posted, so a script later dropped because its document went is
      // still in the list. The count goes up even when scripts are not kept.
      std::lock_guard lock(scripts_mutex_);
      ++host_script_count_;
      if (keep_host_scripts_) host_scripts_.push_back(script);
    }
    // Captures the tracker and not this, as the task may outlive the fixture. The document is
    // checked inside the task because the page may navigate between the post and the run.
    EngineEnvironment::platform().post([documents = documents_, label, document, script = std::move(script), reply] {
      if (!documents->is_current(label, document)) return;
      // A reply, when there is one, takes the script back to where the message came from, which
      // may be a sub-frame; evaluating by label would not single out that frame.
      if (reply) {
        reply(script);
      } else {
        (void)EngineEnvironment::platform().evaluate_script(label, script);
      }
    });
  };
  wiring_ = std::make_unique<HostBridge>(BridgeSite{
      .invoke_key = std::string(test_invoke_key),
      .access_decision = access_decision_,
      .find_plugin = [this](std::string_view name) -> Plugin* {
        // The first match wins, so an added plugin hides a built-in group of the same name.
        if (name == test_plugin_->name()) return test_plugin_.get();
        for (Plugin* plugin : added_plugins_) {
          if (name == plugin->name()) return plugin;
        }
        for (const auto& group : groups_) {
          if (name == group->name()) return group.get();
        }
        return nullptr;
      },
      .command_handler = commands::AppCommandHandler{},
      .find_webview = [this](const std::string& label) -> std::optional<bridge::WebViewRef> {
        std::lock_guard lock(live_mutex_);
        if (!live_.contains(label)) return std::nullopt;
        return bridge::WebViewRef{label, label};
      },
      .run_in_document = std::move(run_in_document),
      .load_page = [](const std::string& label,
                      const std::string& url) { (void)EngineEnvironment::platform().navigate(label, url); },
      // The engine is shared by the whole test binary: a window whose browser
      // went stays empty.
      .remake_webview = {},
      .queue = queue_,
      .documents = *documents_,
      .events = router_,
      .unresponsive = &unresponsive_,
  });
  return *wiring_;
}

// What the host does when a web view goes; on the loop thread.
void BridgeTest::on_window_event(const window::WindowEvent& event) {
  using Kind = window::WindowEvent::Kind;
  if (event.kind != Kind::webview_closed && event.kind != Kind::destroyed) return;
  const std::string label = event.kind == Kind::webview_closed && !event.webview_label.empty() ? event.webview_label
                                                                                                : event.window_label;
  {
    std::lock_guard lock(live_mutex_);
    // A web view can be reported both as closed and as destroyed; only the first event finds the
    // label, so the cleanup runs once. The lock ends with this block and is not held during the
    // cleanup calls.
    if (live_.erase(label) == 0) return;
  }
  resources_.drop_webview(label);
  router_.forget_webview(label);
  unresponsive_.forget(label);
  if (wiring_) wiring_->forget_document(label);
}

View& BridgeTest::open_bridge(const std::string& url,
                               const std::function<void(View&, window::WebViewOptions&)>& customize,
                               std::string view_label) {
  HostBridge& bridge = wiring();
  return open(url, [this, &bridge, &customize](View& view, window::WebViewOptions& options) {
    {
      std::lock_guard lock(live_mutex_);
      // Entered before the page exists, so that its first call already finds its web view.
      live_.insert(view.label());
    }
    view.watch_events([this](const window::WindowEvent& event) { on_window_event(event); });

    PageScriptInputs page;
    page.window_label = view.label();
    for (const Plugin* plugin : added_plugins_) {
      if (auto script = plugin->page_script()) page.plugin_scripts.push_back(std::move(*script));
    }
    for (const auto& group : groups_) {
      if (auto script = group->page_script()) page.plugin_scripts.push_back(std::move(*script));
    }
    // Must come before the wrapping below, which takes the ipc and message handlers out of
    // options.
    bridge.install(options, page);

    // The fixture's records come first; the fixture's own messages (eval
    // results) go no further.
    auto ipc = options.custom_schemes.at("ipc");
    options.custom_schemes["ipc"] = [&view, ipc](http::Request request, http::Responder respond) {
      view.record_ipc(request);
      ipc(std::move(request), std::move(respond));
    };
    auto handle_message = std::move(options.web_message_handler);
    options.web_message_handler = [&view, handle_message](const std::string& source, std::string message,
                                                          window::MessageReply reply) {
      // Tested before the message is moved away. Messages starting with this character are the
      // fixture's own: they are recorded but not passed to the bridge.
      const bool from_fixture = message.starts_with("\x01");
      view.record_message(source, message);
      if (!from_fixture) handle_message(source, std::move(message), std::move(reply));
    };
    // Sees the wrapped handlers, so a test that replaces one also loses its recording.
    if (customize) customize(view, options);
  }, std::move(view_label));
}

std::vector<std::string> BridgeTest::host_scripts() const {
  std::lock_guard lock(scripts_mutex_);
  return host_scripts_;
}

void BridgeTest::keep_host_scripts(bool keep) {
  std::lock_guard lock(scripts_mutex_);
  keep_host_scripts_ = keep;
}

std::size_t BridgeTest::host_script_count() const {
  std::lock_guard lock(scripts_mutex_);
  return host_script_count_;
}

void BridgeTest::clear_host_scripts() {
  std::lock_guard lock(scripts_mutex_);
  // Only the kept texts go; host_script_count goes on from its old value.
  host_scripts_.clear();
}

// The page must already be loaded, as its origin is read from the page itself. If that fails, the
// test is marked as failed and the body is queued under the origin "null".
std::uint32_t BridgeTest::queue_for_page(View& view, bridge::InvokeResponseBody body) {
  const auto origin = view.eval("location.origin");
  EXPECT_TRUE(origin && origin->is_string()) << "the page's origin";
  const std::string text = origin && origin->is_string() ? origin->as_string() : "null";
  return queue_.push(std::move(body), {view.label(), documents_->current(view.label()), text});
}

std::string BridgeTest::eval_text(View& view, const std::string& expression, std::chrono::milliseconds timeout) {
  auto value = view.eval(expression, timeout);
  // A string value keeps its JSON quotes, so a page returning ok gives "ok" with the quotes, while
  // an error text has none.
  return value ? json::write(*value) : "error: " + value.error().message;
}

std::string BridgeTest::blocked_page(std::string_view body, std::string_view script) {
  std::string html = page(body, script);
  // A policy in a meta element applies only to what follows it, so it goes in ahead of the title.
  // connect-src governs fetches and leaves posted web messages alone. The markup from page() must
  // contain a title element for the insertion to work.
  html.insert(html.find("<title>"), R"(<meta http-equiv="Content-Security-Policy" content="connect-src 'none'">)");
  return html;
}

}  // namespace corvanel::e2e
