// The end-to-end fixture: pages in the real engine, driven by the build's
// platform as the executable makes it (backend.h): the engine layer,
// headless, on Linux; the Win32 layer and its web-view runtime on Windows.
//
// One engine runs for the whole test binary (EngineEnvironment starts it with
// the platform's loop on a thread of its own); every test gets fresh pages.
//
//   TEST_F(EngineTest, Something) {
//     serve_local("/index.html", page("<p>hi</p>"));          // http://bridge.localhost/index.html
//     serve_remote("/app/index.html", page("...", "script")); // https://remote.test/app/index.html
//     auto& view = open("bridge://localhost/index.html");     // custom-scheme URLs are rewritten
//     EXPECT_EQ(view.eval("1 + 1")->as_number().signed_value, 2);
//     auto message = view.wait_for_message([](const WebMessage& m) { return m.text == "x"; });
//   }
//
// - serve_local / serve_remote put documents (or any bytes) in memory. The
//   local origin goes through the web view's `bridge` scheme handler; the
//   remote origin (remote_origin) is answered by the platform's test hook
//   (the engine layer's intercepted origins, the Win32 layer's resource
//   filters) and stands in for the network.
// - open(url, customize) makes a window and its web view. customize(view,
//   options) may change the WebViewOptions first: initialization scripts, a scheme handler
//   of the test's own for `ipc` (the default records each request and
//   answers 200 "ok"), hooks. A test may open several views.
// - View::eval(expression) runs an expression (a promise is awaited) in the
//   view's main frame and returns its value as JSON, or the error text.
//   View::run(script) runs a script without waiting.
// - Recorded on each view, safely across threads: web messages (with the
//   sender's URL), `ipc` requests, page loads and window events; wait_for_*
//   waits for one that matches, with a timeout (default 10 s).
// - on_loop(task) runs a task on the platform's loop thread and waits for it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/http.h"
#include "common/json.h"
#include "window/platform.h"

namespace corvanel::e2e {

using namespace std::chrono_literals;

inline constexpr std::string_view local_origin = "http://bridge.localhost";
inline constexpr std::string_view remote_origin = "https://remote.test";
inline constexpr auto default_timeout = 10s;

// A document with an optional script at the end of its body.
std::string page(std::string_view body, std::string_view script = {});

// A new, empty folder of the system's temporary folder, named prefix-<random>.
Result<std::filesystem::path> make_scratch_folder(std::string_view prefix);
// Removes a scratch folder and what it holds, as far as it can, without
// waiting on anyone: the engine may still be writing its profile there, or
// removing its own files, as the test ends.
void remove_scratch_folder(const std::filesystem::path& folder);

class View;
// Sends a protocol command to the view's page (screenshots, trusted input,
// network conditions) and returns its result object as JSON text.
Result<std::string> page_command(View& view, const std::string& method, const std::string& params);

struct WebMessage {
  std::string source_url;
  std::string text;
};

struct PageLoadRecord {
  window::PageLoad event;
  std::string url;
};

// Documents served from memory, by path, for one origin.
class PageStore {
 public:
  void put(std::string path, std::string body, std::string content_type = "text/html");
  void clear();
  // The response for a URI or URL of that origin: the document, or 404.
  http::Response respond(std::string_view uri) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<std::string, std::string>> documents_;  // path -> (type, body)
};

class View {
 public:
  View(std::string label) : label_(std::move(label)) {}
  const std::string& label() const { return label_; }

  // The expression's value as JSON, awaited when it is a promise; the
  // error's text when it throws or the time runs out.
  Result<json::Value> eval(const std::string& expression, std::chrono::milliseconds timeout = default_timeout);
  void run(const std::string& script);

  std::optional<WebMessage> wait_for_message(const std::function<bool(const WebMessage&)>& match,
                                             std::chrono::milliseconds timeout = default_timeout);
  std::optional<http::Request> wait_for_ipc(const std::function<bool(const http::Request&)>& match,
                                            std::chrono::milliseconds timeout = default_timeout);
  std::optional<PageLoadRecord> wait_for_load(window::PageLoad event, std::string_view url,
                                              std::chrono::milliseconds timeout = default_timeout);
  std::optional<window::WindowEvent> wait_for_event(window::WindowEvent::Kind kind,
                                                    std::chrono::milliseconds timeout = default_timeout);
  std::vector<WebMessage> messages() const;
  std::vector<PageLoadRecord> loads() const;
  // Soak tests stop keeping messages and ipc requests, so that memory
  // figures show the host's, not the fixture's records; eval keeps working.
  void keep_records(bool keep);

  // Called by the fixture's handlers, on the loop thread.
  void record_message(std::string source_url, std::string text);
  void record_ipc(const http::Request& request);
  void record_load(window::PageLoad event, std::string url);
  void record_event(const window::WindowEvent& event);
  // Also hands each window event to observer, on the loop thread.
  void watch_events(std::function<void(const window::WindowEvent&)> observer);

 private:
  template <typename T, typename Match>
  std::optional<T> wait_in(const std::vector<T>& records, Match match, std::chrono::milliseconds timeout);

  std::string label_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WebMessage> messages_;
  std::vector<http::Request> ipc_requests_;
  std::vector<PageLoadRecord> loads_;
  std::vector<window::WindowEvent> events_;
  std::map<std::string, std::string> results_;  // eval id -> JSON report
  std::uint64_t next_eval_ = 1;
  bool keep_records_ = true;
  std::function<void(const window::WindowEvent&)> event_observer_;
  friend class EngineTest;
};

// Starts the engine once per binary and ends it after the last test.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  static window::Platform& platform();
  static PageStore& local_pages();
  static PageStore& remote_pages();
  static const std::filesystem::path& profile_folder();
  // Runs a task on the loop thread and waits for it.
  static void on_loop(const std::function<void()>& task);
  // Window events go to the view of the window's label.
  static void route_events_to(View* view);
  static void stop_routing_events_to(View* view);
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Closes the test's views; what the backend's own account found left
  // behind by the test then fails it.
  void TearDown() override;

  void serve_local(std::string path, std::string body, std::string content_type = "text/html") {
    EngineEnvironment::local_pages().put(std::move(path), std::move(body), std::move(content_type));
  }
  void serve_remote(std::string path, std::string body, std::string content_type = "text/html") {
    EngineEnvironment::remote_pages().put(std::move(path), std::move(body), std::move(content_type));
  }
  static window::Platform& platform() { return EngineEnvironment::platform(); }
  static void on_loop(const std::function<void()>& task) { EngineEnvironment::on_loop(task); }

  // A window and web view at url; the view stays until the test ends.
  // ASSERTs in the caller should check view.label() was created: open()
  // fails the test itself when the web view cannot be made. The window and
  // its web view share a label: the one given (for tests that need "main"),
  // or a fresh "viewN".
  View& open(const std::string& url, const std::function<void(View&, window::WebViewOptions&)>& customize = {},
             std::string label = {});
  // The options open() starts from, with the test handlers in place.
  window::WebViewOptions default_options(View& view);
  void close(View& view);

 private:
  std::vector<std::unique_ptr<View>> views_;
  std::uint64_t account_ = 0;
};

}  // namespace corvanel::e2e
