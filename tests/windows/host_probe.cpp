// The host's close-request rule on the Win32 layer, for window_test.py: the
// real host with the built-in configuration, its web view a recording one.
// Once the web view is up, a page listener for the window's close request is
// put in as a page's listen call would; the first close request is then
// kept and its event reaches the page. The page's handler gives up its
// listener, so the next close request closes the window and ends the loop.
#include <windows.h>

#include <cstdio>
#include <string>

#include "builtin_context.h"
#include "host.h"
#include "host_builder.h"
#include "window/win32/win32_platform.h"

namespace {

using corvanel::Result;
using corvanel::window::win32::WebView;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

corvanel::Host* host = nullptr;
std::uint32_t listener = 0;
bool listening = false;

class RecordingWebView final : public WebView {
 public:
  Result<void> evaluate_script(const std::string& script) override {
    // The first script naming the event after the listen call's own is its
    // emission; later ones are the unlisten call's.
    if (listening && !answered_ && script.find("bridge://close-requested") != std::string::npos) {
      answered_ = true;
      say("page got close-requested");
      // The page's handler: it lets the window go next time.
      host->platform().post([] { (void)host->events().unlisten("main", "bridge://close-requested", listener); });
    }
    return {};
  }
  Result<void> navigate(const std::string&) override { return {}; }
  void set_bounds(const RECT&) override {}
  void parent_moved() override {}
  void focus() override {}
  void set_color_scheme(corvanel::Theme) override {}
  void reload_unresponsive() override {}

 private:
  bool answered_ = false;
};

}  // namespace

int main() {
  corvanel::window::win32::Win32Platform platform(
      [&](corvanel::window::win32::WebViewSite, corvanel::window::WebViewOptions) -> Result<std::unique_ptr<WebView>> {
        platform.post([] {
          auto id = host->events().listen({"main", "main"}, "bridge://close-requested",
                                          corvanel::bridge::EventAddress::window("main"), 1);
          if (id) listener = *id;
          listening = id.ok();
          say(id ? "listening" : "listen failed: " + id.error().message);
        });
        return std::unique_ptr<WebView>(std::make_unique<RecordingWebView>());
      });
  auto builder = corvanel::HostBuilder::create([] { return Result<std::string>(std::string(20, 'k')); });
  auto context = corvanel::build_builtin_context();
  if (!builder || !context) return 2;
  corvanel::Host running(std::move(*builder), std::move(*context), platform);
  host = &running;
  auto status = running.run();
  say("loop ended " + std::to_string(status ? *status : -1));
  return status ? *status : 3;
}
