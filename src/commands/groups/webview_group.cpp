// The web-view commands pages may call.
#include "commands/groups/command_group.h"

namespace corvanel::commands {

std::unique_ptr<Plugin> make_webview_group(std::shared_ptr<const GroupServices> services) {
  auto group = std::make_unique<CommandGroup>("webview");
  // Handlers that capture this raw pointer do not keep services alive, so the platform has to
  // outlive the group.
  window::Platform* platform = services->platform;
  group->add("get_all_webviews", [services](bridge::Invoke& invoke) {
    json::Array list;
    for (const auto& webview : services->webviews()) {
      list.push_back(json::Object{{"label", json::Value(webview.webview_label)},
                                  {"windowLabel", json::Value(webview.window_label)}});
    }
    resolve_value(invoke, json::Value(std::move(list)));
  });
  // Wraps read, which turns bounds into JSON, in a complete handler, so the position and size
  // commands differ in that one function. The handler asks the platform about the calling web view
  // and answers from the callback. invoke is only a reference, so the callback takes its own copy
  // of the responder instead of relying on invoke still being there.
  auto bounds_reading = [platform](auto read) {
    return [platform, read](bridge::Invoke& invoke) {
      platform->query_webview_bounds(invoke.webview.webview_label,
                                     [responder = invoke.responder, read](Result<window::WebViewBounds> bounds) mutable {
                                       if (!bounds) return responder.reject(json::Value(bounds.error().message));
                                       responder.resolve_written_json(json::write(read(*bounds)));
                                     });
    };
  };
  // Both commands run the same query and each picks one half of the bounds.
  group->add("webview_position",
             bounds_reading([](const window::WebViewBounds& bounds) { return position_json(bounds.position); }));
  group->add("webview_size", bounds_reading([](const window::WebViewBounds& bounds) { return size_json(bounds.size); }));
  // The developer tools are off in this program: there is nothing to toggle.
  group->add("internal_toggle_devtools", [](bridge::Invoke& invoke) { invoke.responder.resolve_json("null"); });
  return group;
}

}  // namespace corvanel::commands
