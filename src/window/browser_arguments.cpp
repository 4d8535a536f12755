#include "window/browser_arguments.h"

namespace corvanel::window {
namespace {

constexpr std::string_view default_flags =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--enable-features=RemoveRedirectionBitmap";
constexpr std::string_view autoplay_flag = " --autoplay-policy=no-user-gesture-required";

}  // namespace

Result<std::string> build_browser_arguments(const WebViewOptions& options) {
  if (options.additional_browser_args) return *options.additional_browser_args;

  std::string arguments(default_flags);
  if (options.autoplay) arguments += autoplay_flag;
  if (options.proxy) {
    const Url& proxy = *options.proxy;
    if (proxy.scheme != "http" && proxy.scheme != "socks5") {
      return make_error(std::string(invalid_proxy_url_error));
    }
    // The parsed URL drops a port equal to the scheme's default, so such a
    // port, like a missing one, is written empty; IPv6 hosts keep brackets.
    arguments += " --proxy-server=" + proxy.scheme + "://" + proxy.host.value_or("") + ":";
    if (proxy.port) arguments += std::to_string(*proxy.port);
  }
  return arguments;
}

}  // namespace corvanel::window
