#include "host_bridge.h"

#include <memory>

#include "bridge/names.h"
#include "bridge/script_set.h"
#include "bridge/web_message.h"
#include "bridge/events/window_events.h"

namespace corvanel {

// Members initialise in declaration order, and the later two read the key from site_ because the
// parameter has been moved from by then. site_ must therefore stay declared first.
HostBridge::HostBridge(BridgeSite site)
    : site_(std::move(site)),
      request_sender_(bridge::build_request_sender(site_.invoke_key)),
      dispatcher_(site_.invoke_key) {
  dispatcher_.set_access_decision(site_.access_decision);
  dispatcher_.set_plugin_lookup(site_.find_plugin);
  dispatcher_.set_command_handler(site_.command_handler);
}

void HostBridge::install(window::WebViewOptions& options, const PageScriptInputs& page) const {
  bridge::BridgeScriptInputs inputs;
  inputs.request_sender = request_sender_;
  inputs.window_label = page.window_label;
  inputs.webview_label = options.label;
  inputs.https_scheme = options.https_scheme;
  inputs.lock_prototypes = page.lock_prototypes;
  inputs.plugin_scripts = page.plugin_scripts;
  inputs.global_api_scripts = page.global_api_scripts;

  std::vector<window::InitializationScript> scripts;
  for (auto& source : bridge::build_bridge_script_set(inputs).scripts) {
    scripts.push_back({std::move(source), true});
  }
  for (auto& script : options.initialization_scripts) scripts.push_back(std::move(script));
  options.initialization_scripts = std::move(scripts);

  const std::string label = options.label;
  const BridgeSite& site = site_;
  const bridge::Dispatcher& dispatcher = dispatcher_;
  options.custom_schemes.insert_or_assign(std::string(bridge::ipc_scheme_name),
                                          [&site, &dispatcher, label](http::Request request, http::Responder respond) {
                                            bridge::handle_ipc_request(dispatcher, site.find_webview, label,
                                                                       std::move(request), std::move(respond));
                                          });
  options.custom_scheme_headers.insert_or_assign(std::string(bridge::ipc_scheme_name), bridge::ipc_cors_headers());
  // Between a navigation's start and its new document the top document is
  // leaving: a script run in the web view then runs in the next one. What
  // the leaving document asks meanwhile is still done, but answered only
  // where a reply of its own reaches it. Loop thread only.
  auto leaving = std::make_shared<bool>(false);
  // Answers go to the document that asked, or nowhere: a late one must not
  // reach the next document, which may be another site's.
  options.web_message_handler = [&site, &dispatcher, label, leaving](const std::string& source_url, std::string message,
                                                                     window::MessageReply reply) {
    const auto document = site.documents.current(label);
    bridge::ScriptRunner run = [](std::string) {};
    if (reply || !*leaving) {
      run = [&site, label, document, reply = std::move(reply)](std::string script) {
        site.run_in_document(label, document, std::move(script), reply);
      };
    }
    bridge::handle_web_message(dispatcher, site.find_webview, label, source_url, message, std::move(run), site.queue,
                               &site.documents);
  };
  // The page the web view shows, to load again if its renderer goes; read
  // and written on the loop thread only.
  auto shown = std::make_shared<std::string>(options.url);
  // The leaving document's answers stop where the engine would run them in
  // the next one; the new document starts again, with an empty listener
  // table and nothing waiting for it: the records of the one it replaces
  // would only pile up.
  options.navigation_started_hook = [this, label, leaving,
                                     then = std::move(options.navigation_started_hook)](const std::string& url) {
    document_gone(label);
    *leaving = true;
    if (then) then(url);
  };
  options.page_load_hook = [this, label, shown, leaving, then = std::move(options.page_load_hook)](
                               window::PageLoad load, const std::string& url) {
    if (load == window::PageLoad::started) {
      document_gone(label);
      if (site_.unresponsive) site_.unresponsive->forget(label);
      *shown = url;
    }
    *leaving = false;
    if (then) then(load, url);
  };
  // A document whose renderer went is gone as surely as one replaced: no
  // answer may run in whatever comes next, and its listeners hear nothing.
  options.renderer_gone_hook = [this, label, shown, then = std::move(options.renderer_gone_hook)] {
    bridge::on_page_load_started(site_.events, label);
    forget_document(label);
    if (site_.unresponsive) site_.unresponsive->forget(label);
    if (then) then();
    if (site_.load_page) site_.load_page(label, *shown);
  };
  options.browser_gone_hook = [this, label, shown, then = std::move(options.browser_gone_hook)] {
    bridge::on_page_load_started(site_.events, label);
    forget_document(label);
    if (site_.unresponsive) site_.unresponsive->forget(label);
    if (then) then();
    if (site_.remake_webview) site_.remake_webview(label, *shown);
  };
  // Whether to wait for a page that does not answer is the user's choice:
  // a reload would lose what they had not saved.
  options.renderer_unresponsive_hook = [this, label, window_label = page.window_label, shown,
                                        then = std::move(options.renderer_unresponsive_hook)](bool unresponsive) {
    if (site_.unresponsive) site_.unresponsive->report(window_label, label, *shown, unresponsive);
    if (then) then(unresponsive);
  };
}

void HostBridge::document_gone(const std::string& webview_label) const {
  bridge::on_page_load_started(site_.events, webview_label);
  forget_document(webview_label);
}

void HostBridge::forget_document(const std::string& webview_label) const {
  site_.documents.replaced(webview_label);
  site_.queue.drop_webview(webview_label);
}

}  // namespace corvanel
