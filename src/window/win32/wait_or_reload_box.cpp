#include "window/win32/wait_or_reload_box.h"

#include <utility>

#include "system/wide_text.h"

namespace corvanel::window::win32 {
namespace {

// A message box's buttons say Yes and No; they are given the host's words
// as the box is activated, before it is first painted. One box at a time
// on the thread is being set up.
struct Setup {
  HHOOK hook = nullptr;
  std::wstring wait, reload;
  std::function<void(HWND)> on_shown;
};
thread_local Setup* setting_up = nullptr;

LRESULT CALLBACK on_box_event(int code, WPARAM wparam, LPARAM lparam) {
  Setup* setup = setting_up;
  if (setup == nullptr) return CallNextHookEx(nullptr, code, wparam, lparam);
  const HHOOK hook = setup->hook;
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wparam);
    wchar_t kind[16] = {};
    if (GetClassNameW(box, kind, 16) > 0 && std::wstring_view(kind) == L"#32770") {
      SetDlgItemTextW(box, IDYES, setup->wait.c_str());
      SetDlgItemTextW(box, IDNO, setup->reload.c_str());
      UnhookWindowsHookEx(hook);
      setting_up = nullptr;
      setup->on_shown(box);
      return 0;
    }
  }
  return CallNextHookEx(hook, code, wparam, lparam);
}

// Runs the box's modal loop until it closes; the choice it closed with.
WaitOrReload show_box(HWND owner, const WaitOrReloadQuestion& question, std::function<void(HWND)> on_shown) {
  Setup setup{nullptr, system::to_wide(question.wait), system::to_wide(question.reload), std::move(on_shown)};
  setup.hook = SetWindowsHookExW(WH_CBT, on_box_event, nullptr, GetCurrentThreadId());
  if (setup.hook != nullptr) setting_up = &setup;
  const int chosen = MessageBoxW(owner, system::to_wide(question.message).c_str(),
                                 system::to_wide(question.title).c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON1);
  if (setting_up == &setup) {
    // The box never came up (no owner left, no memory).
    UnhookWindowsHookEx(setup.hook);
    setting_up = nullptr;
  }
  return chosen == IDNO ? WaitOrReload::reload : WaitOrReload::wait;
}

}  // namespace

void WaitOrReloadBoxes::ask(std::function<HWND()> owner, const std::string& window_label,
                            const WaitOrReloadQuestion& question, WaitOrReloadReply reply) {
  withdraw(window_label);
  const std::uint64_t id = ++next_id_;
  open_[window_label] = Open{id, nullptr};
  post_([this, owner = std::move(owner), window_label, id, question, reply = std::move(reply)] {
    if (auto open = open_.find(window_label); open == open_.end() || open->second.id != id) return;
    const HWND parent = owner();
    if (parent == nullptr) {
      // The window went first: nobody to ask, and waiting loses nothing.
      open_.erase(window_label);
      return reply(WaitOrReload::wait);
    }
    const WaitOrReload choice = show_box(parent, question, [this, window_label, id](HWND box) {
      if (auto open = open_.find(window_label); open != open_.end() && open->second.id == id) open->second.box = box;
    });
    // Withdrawn while it was open: the host no longer waits for it.
    auto open = open_.find(window_label);
    if (open == open_.end() || open->second.id != id) return;
    open_.erase(open);
    reply(choice);
  });
}

void WaitOrReloadBoxes::withdraw(const std::string& window_label) {
  auto open = open_.find(window_label);
  if (open == open_.end()) return;
  const HWND box = open->second.box;
  open_.erase(open);
  // The box's own loop ends; the task that showed it sees it withdrawn.
  if (box != nullptr) EndDialog(box, IDCANCEL);
}

}  // namespace corvanel::window::win32
