#include "unresponsive_pages.h"

#include <utility>

#include "common/url.h"

namespace corvanel {

window::WaitOrReloadQuestion unresponsive_page_question(std::string_view page_url, std::string_view app_name) {
  // The program's own pages are served at *.localhost, a name the user
  // never typed.
  std::string name(app_name);
  if (auto url = parse_url(page_url); url.ok()) {
    const std::string host = url->host_name();
    if (!host.empty() && host != "localhost" && !host.ends_with(".localhost")) name = host;
  }
  return {
      .title = std::string(app_name),
      .message = name + " is not responding. Wait for it, or reload the page? Reloading loses what you have not saved.",
      .wait = "Wait",
      .reload = "Reload",
  };
}

UnresponsivePages::UnresponsivePages(window::Platform& platform, std::string app_name, Clock::duration further_wait,
                                     Now now)
    : platform_(platform),
      app_name_(std::move(app_name)),
      further_wait_(further_wait),
      now_(std::move(now)),
      self_(std::make_shared<UnresponsivePages*>(this)) {}

UnresponsivePages::~UnresponsivePages() { *self_ = nullptr; }

void UnresponsivePages::report(const std::string& window_label, const std::string& webview_label,
                               const std::string& page_url, bool unresponsive) {
  if (!unresponsive) {
    // Answering again settles it: the question has nothing left to ask.
    forget(webview_label);
    return;
  }
  auto& page = pages_[webview_label];
  page.window_label = window_label;
  if (page.asking || window_is_asking(window_label)) return;
  if (page.waited_since && now_() - *page.waited_since < further_wait_) return;
  ask(webview_label, page, page_url);
}

void UnresponsivePages::forget(const std::string& webview_label) {
  const auto found = pages_.find(webview_label);
  if (found == pages_.end()) return;
  const bool asking = found->second.asking;
  const std::string window_label = found->second.window_label;
  pages_.erase(found);
  if (asking) platform_.withdraw_question(window_label);
}

void UnresponsivePages::ask(const std::string& webview_label, Page& page, const std::string& page_url) {
  page.asking = true;
  std::weak_ptr<UnresponsivePages*> self = self_;
  platform_.ask_wait_or_reload(page.window_label, unresponsive_page_question(page_url, app_name_),
                               [self, webview_label](window::WaitOrReload choice) {
                                 const auto alive = self.lock();
                                 if (alive && *alive != nullptr) (*alive)->on_answer(webview_label, choice);
                               });
}

void UnresponsivePages::on_answer(const std::string& webview_label, window::WaitOrReload choice) {
  const auto found = pages_.find(webview_label);
  if (found == pages_.end() || !found->second.asking) return;
  if (choice == window::WaitOrReload::reload) {
    pages_.erase(found);
    platform_.reload_unresponsive(webview_label);
    return;
  }
  found->second.asking = false;
  found->second.waited_since = now_();
}

bool UnresponsivePages::window_is_asking(const std::string& window_label) const {
  for (const auto& [label, page] : pages_) {
    if (page.asking && page.window_label == window_label) return true;
  }
  return false;
}

}  // namespace corvanel
