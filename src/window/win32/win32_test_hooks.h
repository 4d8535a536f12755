// What tests change in the Win32 layer, given to the platform when it is
// made (Win32Platform(Win32TestHooks)). The product makes its platform
// without them, and none of this is in effect there.
#pragma once

#include <map>
#include <string>

#include "window/webview_options.h"

namespace corvanel::window::win32 {

struct Win32TestHooks {
  // Further origins ("https://remote.test") whose requests every web view
  // answers from memory by these handlers, with the URL unchanged: each web
  // view adds a resource filter "<origin>/*" and routes what it catches as
  // it routes its custom schemes. The tests stand them in for the network.
  std::map<std::string, SchemeHandler> intercepted_origins;
};

}  // namespace corvanel::window::win32
