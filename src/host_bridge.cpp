#include "host_bridge.h"

#include "bridge/ipc_scheme.h"
#include "bridge/names.h"
#include "bridge/script_set.h"
#include "bridge/web_message.h"
#include "commands/access/access_decision.h"
#include "host.h"

namespace corvanel {

HostBridge::HostBridge(Host& host)
    : host_(host), request_sender_(bridge::build_request_sender(host.invoke_key())), dispatcher_(host.invoke_key()) {
  dispatcher_.set_access_decision(commands::make_access_hook(host.context().access_list));
  dispatcher_.set_plugin_lookup([&host](std::string_view name) { return host.find_plugin(name); });
  dispatcher_.set_command_handler([&host](bridge::Invoke& invoke) {
    return host.command_handler() && host.command_handler()(invoke);
  });
}

void HostBridge::install(window::WebViewOptions& options, const WindowConfig& config) const {
  const BuiltinContext& context = host_.context();
  bridge::BridgeScriptInputs inputs;
  inputs.request_sender = request_sender_;
  inputs.window_label = config.label;
  inputs.webview_label = options.label;
  inputs.https_scheme = options.https_scheme;
  inputs.lock_prototypes = context.config.security.lock_prototypes;
  for (const auto& plugin : host_.plugins()) {
    if (auto script = plugin->page_script()) inputs.plugin_scripts.push_back(std::move(*script));
  }
  if (context.global_api_scripts) inputs.global_api_scripts = *context.global_api_scripts;

  // The bridge runs before anything the options already hold.
  std::vector<window::InitializationScript> scripts;
  for (auto& source : bridge::build_bridge_script_set(inputs).scripts) {
    scripts.push_back({std::move(source), true});
  }
  for (auto& script : options.initialization_scripts) scripts.push_back(std::move(script));
  options.initialization_scripts = std::move(scripts);

  Host& host = host_;
  const bridge::WebViewLookup lookup = [&host](const std::string& label) -> std::optional<bridge::WebViewRef> {
    if (!host.has_webview(label)) return std::nullopt;
    return bridge::WebViewRef{host.window_of_webview(label), label};
  };
  const std::string label = options.label;
  const bridge::Dispatcher& dispatcher = dispatcher_;

  options.custom_schemes.try_emplace(std::string(bridge::ipc_scheme_name),
                                     [&dispatcher, lookup, label](http::Request request, http::Responder respond) {
                                       bridge::handle_ipc_request(dispatcher, lookup, label, std::move(request),
                                                                  std::move(respond));
                                     });
  // Answers go to the document that asked, or nowhere: a late one must not
  // reach the next document, which may be another site's.
  options.web_message_handler = [&dispatcher, &host, lookup, label](const std::string& source_url,
                                                                    std::string message) {
    const auto document = host.documents().current(label);
    const bridge::ScriptRunner run = [&host, label, document](std::string script) {
      host.evaluate_in_document(label, document, std::move(script));
    };
    bridge::handle_web_message(dispatcher, lookup, label, source_url, message, run,
                               bridge::process_channel_data_queue(), host.documents().current_document_check(label));
  };
}

}  // namespace corvanel
