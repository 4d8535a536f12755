// The options from which one web view is built. Portable code fills them (the
// host in host.cpp, with the bridge from host_bridge.h and the local content
// from content/local_content.h); a backend only applies them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/http.h"
#include "common/url.h"
#include "config/window_config.h"
#include "window/load_failure.h"

namespace corvanel::window {

struct InitializationScript {
  std::string source;
  // Carried for the record; both backends run every script in every frame.
  bool main_frame_only = true;
};

// Serves one custom scheme. The request's URI is already in custom-scheme
// form ("ipc://localhost/greet"). Called on the loop thread; the responder may
// be called later, from any thread, at most once.
using SchemeHandler = std::function<void(http::Request request, http::Responder respond)>;

// Runs a script in the one document that sent a web message (a sub-frame's
// or a popup's as well as the top document's). Loop thread; once that
// document is gone the script goes nowhere.
using MessageReply = std::function<void(std::string script)>;

// One string message from a page, with the URL of the document that sent it
// and the way back to that document.
using WebMessageHandler =
    std::function<void(const std::string& source_url, std::string message, MessageReply reply)>;

// Asked before every navigation; false cancels it.
using NavigationHook = std::function<bool(const std::string& url)>;

enum class PageLoad { started, finished };
using PageLoadHook = std::function<void(PageLoad event, const std::string& url)>;

// The top document is about to be replaced by the navigation to url: from
// this report on, a script run in the web view (evaluate_script) runs in
// whatever document comes next, never in the one that is leaving. Each
// backend reports it where its engine moves scripts on to the next document:
// the Win32 runtime once a navigation has passed NavigationStarting, the
// engine layer when the main frame's document request goes out (the engine
// holds back what is sent to the page from then on and hands it to the next
// document); again for each redirect. Navigations the navigation hook
// refuses are not reported. A navigation may end without a document of its
// own (a download, a response with no content): PageLoad::finished then
// comes without PageLoad::started, and the leaving document stays. Loop
// thread.
using NavigationStartedHook = std::function<void(const std::string& url)>;

// The process that rendered the web view's top document went (it crashed or
// was ended), and the document with it: nothing it asked for can be
// answered there. Loop thread. What the web view shows next is the host's
// choice; the backend shows what its engine shows until then.
using RendererGoneHook = std::function<void()>;

// The browser process behind the web view went without being asked (it
// crashed or was ended), and the web view with it. The backend has let go
// of everything the web view was; its window stays (the engine layer makes
// its window again with the next web view). Loop thread, never from inside
// another call of the seam: the host may make the web view again in the same
// window with create_webview.
using BrowserGoneHook = std::function<void()>;

// The renderer of the web view's top document has not answered for some
// seconds (a script that does not end, a busy system): true, repeated every
// few seconds while it stays so; false once it answers again. Loop thread.
using RendererUnresponsiveHook = std::function<void(bool unresponsive)>;

struct WebViewOptions {
  std::string label;
  std::string url;  // first navigation, already in the form the engine loads
  bool focused = true;
  bool transparent = false;
  bool incognito = false;
  bool zoom_hotkeys = false;
  bool https_scheme = false;
  bool javascript_disabled = false;
  std::optional<Color> background_color;
  bool drag_drop_handling = true;
  std::optional<std::string> user_agent;
  std::optional<Url> proxy;
  std::optional<std::string> additional_browser_args;
  bool browser_extensions = false;
  Theme theme = Theme::light;
  // Fixed in this program.
  bool developer_tools = false;
  bool autoplay = true;
  bool back_forward_gestures = false;
  bool default_context_menus = true;
  bool browser_accelerator_keys = true;
  bool visible = true;

  std::vector<InitializationScript> initialization_scripts;
  std::map<std::string, SchemeHandler> custom_schemes;  // by scheme name: "bridge", "ipc"
  // By scheme name: the headers (CORS) that every answer of the scheme
  // carries, so that a page can read even the answers the layer gives itself.
  std::map<std::string, http::HeaderMap> custom_scheme_headers;
  WebMessageHandler web_message_handler;
  NavigationHook navigation_hook;
  PageLoadHook page_load_hook;
  NavigationStartedHook navigation_started_hook;  // may be empty
  LoadFailureHook load_failure_hook;  // may be empty
  RendererGoneHook renderer_gone_hook;  // may be empty
  BrowserGoneHook browser_gone_hook;    // may be empty
  RendererUnresponsiveHook renderer_unresponsive_hook;  // may be empty
  std::string user_data_folder;  // UTF-8; resolved and created by the host
};

}  // namespace corvanel::window
