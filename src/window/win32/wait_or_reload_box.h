// The wait-or-reload question on Windows: a message box owned by the
// window, with the host's words on its two buttons. A message box runs a
// modal loop of its own that goes on dispatching the thread's messages, so
// the web view's events, posted tasks and the page's answering again all
// arrive while it is open; it is shown from a posted task, never from inside
// the runtime's event that led to it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "window/platform.h"

namespace corvanel::window::win32 {

class WaitOrReloadBoxes {
 public:
  using Post = std::function<void(std::function<void()>)>;
  explicit WaitOrReloadBoxes(Post post) : post_(std::move(post)) {}

  // Shows the question over the window (found when the box is shown), and
  // replies once with the choice: wait when the box went another way (its
  // window closed). A window's earlier question is withdrawn.
  void ask(std::function<HWND()> owner, const std::string& window_label, const WaitOrReloadQuestion& question,
           WaitOrReloadReply reply);
  // Takes the window's box down, or keeps it from showing; no reply comes.
  void withdraw(const std::string& window_label);

 private:
  struct Open {
    std::uint64_t id = 0;
    HWND box = nullptr;  // once shown
  };
  Post post_;
  std::map<std::string, Open> open_;
  std::uint64_t next_id_ = 0;
};

}  // namespace corvanel::window::win32
