#include "bridge_fixture.h"

#include <atomic>
#include <thread>

#include "bridge/channel_plugin.h"
#include "bridge/ipc_scheme.h"
#include "bridge/script_set.h"
#include "bridge/web_message.h"
#include "commands/access/access_decision.h"
#include "commands/app_command_handler.h"
#include "commands/arguments.h"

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
      if (!kind || !length) {
        commands::reject_with(invoke, kind ? length.error() : kind.error());
        return true;
      }
      invoke.responder.respond(bridge::InvokeResponse::ok(sized(*kind, *length)));
      return true;
    }
    if (command == "stream") {
      const commands::CommandArguments arguments("stream", invoke.request);
      auto channel = arguments.decode<std::uint32_t>("channel", [](const json::Value& value) -> Result<std::uint32_t> {
        auto text = commands::as_string(value);
        if (!text) return text.error();
        return bridge::parse_channel_argument(*text);
      });
      if (!channel) {
        commands::reject_with(invoke, channel.error());
        return true;
      }
      auto page = std::make_shared<bridge::PageChannel>(*channel, invoke.webview.webview_label, run_for(invoke),
                                                        queue_);
      // Sent from a worker, as asynchronous commands do.
      pool_.spawn([page, responder = invoke.responder]() mutable {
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

  std::function<bridge::ScriptRunner(const bridge::Invoke&)> run_for;

 private:
  static bridge::InvokeResponseBody sized(std::string_view kind, std::uint32_t length) {
    if (kind == "bytes") {
      http::Bytes bytes(length);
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
  changed_.notify_all();
}

std::size_t HeldCalls::size() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

bool HeldCalls::wait_for(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

std::size_t HeldCalls::answer_all(unsigned threads) {
  std::vector<std::pair<bridge::InvokeResponder, json::Value>> calls;
  {
    std::lock_guard lock(mutex_);
    calls.swap(calls_);
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < calls.size(); i = next++) {
        auto& [responder, arguments] = calls[calls.size() - 1 - i];
        responder.resolve_json(json::write(arguments));
      }
    });
  }
  for (auto& worker : workers) worker.join();
  return calls.size();
}

BridgeTest::BridgeTest() : dispatcher_(std::string(test_invoke_key)) {
  auto test_plugin = std::make_unique<TestPlugin>(pool_, queue_, held_);
  test_plugin->run_for = [](const bridge::Invoke& invoke) -> bridge::ScriptRunner {
    const std::string label = invoke.webview.webview_label;
    return [label](std::string script) {
      EngineEnvironment::platform().post(
          [label, script = std::move(script)] { (void)EngineEnvironment::platform().evaluate_script(label, script); });
    };
  };
  test_plugin_ = std::move(test_plugin);
  channel_plugin_ = std::make_unique<bridge::ChannelPlugin>(queue_);
  dispatcher_.set_plugin_lookup([this](std::string_view name) -> Plugin* {
    if (name == test_plugin_->name()) return test_plugin_.get();
    if (name == channel_plugin_->name()) return channel_plugin_.get();
    for (Plugin* plugin : added_plugins_) {
      if (name == plugin->name()) return plugin;
    }
    return nullptr;
  });
  dispatcher_.set_command_handler(commands::AppCommandHandler{});
}

BridgeTest::~BridgeTest() = default;

void BridgeTest::use_access_list(const commands::AccessList& list) {
  dispatcher_.set_access_decision(commands::make_access_hook(list));
}

void BridgeTest::add_plugin(Plugin& plugin) { added_plugins_.push_back(&plugin); }

View& BridgeTest::open_bridge(const std::string& url,
                               const std::function<void(View&, window::WebViewOptions&)>& customize,
                               std::string view_label) {
  return open(url, [this, &customize](View& view, window::WebViewOptions& options) {
    bridge::BridgeScriptInputs inputs;
    const std::string sender = bridge::build_request_sender(test_invoke_key);
    inputs.request_sender = sender;
    inputs.window_label = view.label();
    inputs.webview_label = view.label();
    inputs.plugin_scripts = {bridge::path_plugin_script(), bridge::drag_region_plugin_script()};
    for (auto& script : bridge::build_bridge_script_set(inputs).scripts) {
      options.initialization_scripts.push_back({std::move(script), true});
    }

    const std::string label = view.label();
    const bridge::WebViewLookup lookup = [](const std::string& webview) {
      return std::optional(bridge::WebViewRef{webview, webview});
    };
    // Answers of the web-message form go to the document that asked, or
    // nowhere, as the host's do.
    const auto run_in = [this, label](bridge::DocumentTracker::Document document) -> bridge::ScriptRunner {
      return [this, label, document](std::string script) {
        {
          std::lock_guard lock(scripts_mutex_);
          ++host_script_count_;
          if (keep_host_scripts_) host_scripts_.push_back(script);
        }
        EngineEnvironment::platform().post([documents = documents_, label, document, script = std::move(script)] {
          if (!documents->is_current(label, document)) return;
          (void)EngineEnvironment::platform().evaluate_script(label, script);
        });
      };
    };
    options.custom_schemes["ipc"] = [this, &view, lookup, label](http::Request request, http::Responder respond) {
      view.record_ipc(request);
      bridge::handle_ipc_request(dispatcher_, lookup, label, std::move(request), std::move(respond));
    };
    options.web_message_handler = [this, &view, lookup, label, run_in](const std::string& source,
                                                                       std::string message) {
      const bool from_fixture = message.starts_with("\x01");
      view.record_message(source, message);
      if (from_fixture) return;
      bridge::handle_web_message(dispatcher_, lookup, label, source, message, run_in(documents_->current(label)),
                                 queue_, documents_->current_document_check(label));
    };
    auto record_load = std::move(options.page_load_hook);
    options.page_load_hook = [this, label, record_load](window::PageLoad load, const std::string& address) {
      if (load == window::PageLoad::started) {
        documents_->replaced(label);
        queue_.drop_webview(label);
      }
      if (record_load) record_load(load, address);
    };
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
  host_scripts_.clear();
}

std::string BridgeTest::eval_text(View& view, const std::string& expression, std::chrono::milliseconds timeout) {
  auto value = view.eval(expression, timeout);
  return value ? json::write(*value) : "error: " + value.error().message;
}

std::string BridgeTest::blocked_page(std::string_view body, std::string_view script) {
  std::string html = page(body, script);
  html.insert(html.find("<title>"), R"(<meta http-equiv="Content-Security-Policy" content="connect-src 'none'">)");
  return html;
}

}  // namespace corvanel::e2e
