// What the program does when a window's page stops answering: it asks the
// user whether to wait or to reload, once a spell, rather than reload by
// itself and lose what the user had not saved. The backends only report and
// show; the choice is made here, the same for every backend.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "window/platform.h"

namespace corvanel {

// The question's words for a page at that address: its host names it, or
// the program's name for the program's own pages.
window::WaitOrReloadQuestion unresponsive_page_question(std::string_view page_url, std::string_view app_name);

class UnresponsivePages {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // After the user chose to wait, the question comes back only once the
  // page has gone on not answering for `further_wait`.
  UnresponsivePages(window::Platform& platform, std::string app_name,
                    Clock::duration further_wait = std::chrono::seconds(20), Now now = Clock::now);
  ~UnresponsivePages();
  UnresponsivePages(const UnresponsivePages&) = delete;
  UnresponsivePages& operator=(const UnresponsivePages&) = delete;

  // A report of the web view's renderer-unresponsive hook; the page it
  // shows names it in the question. Loop thread.
  void report(const std::string& window_label, const std::string& webview_label, const std::string& page_url,
              bool unresponsive);
  // The web view's document went (its renderer ended, the web view was
  // closed or made again): its open question is withdrawn. Loop thread.
  void forget(const std::string& webview_label);

 private:
  struct Page {
    std::string window_label;
    bool asking = false;
    std::optional<Clock::time_point> waited_since;
  };
  void ask(const std::string& webview_label, Page& page, const std::string& page_url);
  void on_answer(const std::string& webview_label, window::WaitOrReload choice);
  bool window_is_asking(const std::string& window_label) const;

  window::Platform& platform_;
  std::string app_name_;
  Clock::duration further_wait_;
  Now now_;
  std::map<std::string, Page> pages_;  // by web view label
  // Replies may outlive this table (a backend ending its loop).
  std::shared_ptr<UnresponsivePages*> self_;
};

}  // namespace corvanel
