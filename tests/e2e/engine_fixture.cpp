/*
 * Runs one platform with its loop on a separate thread and lets tests drive pages on it from the
 * test thread. Work goes to the loop through on_loop, which blocks until the task has run. What
 * comes back is recorded in a View under its mutex, and changed_ wakes the waiters. SetUp of the
 * environment has to succeed before platform() or on_loop is used, and a View has to outlive its
 * web view, since the handlers hold references to it.
 */
#include "engine_fixture.h"

#include <cstdlib>
#include <future>
#include <random>
#include <thread>

#include "backend.h"

namespace corvanel::e2e {
namespace {

// The literal is split because a hex escape takes in every hex digit that follows: "\x01eval:"
// would read as the character 0x1e and then "val:".
constexpr std::string_view eval_prefix = "\x01" "eval:";

// The views are not owned here: EngineTest owns them and takes them out of the map on close.
// exit_code is written on the loop thread and read after the join.
struct Engine {
  std::unique_ptr<window::Platform> platform;
  std::thread loop;
  std::optional<int> exit_code;
  PageStore local;
  PageStore remote;
  std::filesystem::path profile;
  std::mutex views_mutex;
  std::map<std::string, View*> views;  // window label -> view
};

Engine& engine() {
  static Engine instance;
  return instance;
}

std::string path_of(std::string_view uri) {
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return "/";
  auto path_start = uri.find('/', scheme_end + 3);
  if (path_start == std::string_view::npos) return "/";
  auto path = uri.substr(path_start);
  return std::string(path.substr(0, path.find_first_of("?#")));
}

}  // namespace

std::string page(std::string_view body, std::string_view script) {
  std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>test</title></head><body>";
  html += body;
  if (!script.empty()) {
    html += "<script>";
    html += script;
    html += "</script>";
  }
  html += "</body></html>";
  return html;
}

Result<std::filesystem::path> make_scratch_folder(std::string_view prefix) {
  std::random_device random;
  std::error_code error;
  const auto temporary = std::filesystem::temp_directory_path(error);
  if (error) return make_error("no temporary folder: " + error.message());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto folder = temporary / (std::string(prefix) + "-" + std::to_string(random()));
    // create_directory returns false without an error when the name is taken, so the loop draws
    // another number.
    if (std::filesystem::create_directory(folder, error)) return folder;
  }
  return make_error("no scratch folder in " + temporary.string() + ": " + error.message());
}

namespace {

// std::filesystem::remove_all is not used: on Windows its removal of an entry
// that vanished after the folder was listed (the engine removes its lock
// files as it ends) reports neither success nor an error, and remove_all
// asks again forever. What cannot go now is left.
void remove_folder_contents(const std::filesystem::path& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    // A link to a folder is removed as a link and not followed, so its target keeps its contents.
    if (entry->is_directory(error) && !entry->is_symlink(error)) remove_folder_contents(entry->path());
    std::filesystem::remove(entry->path(), error);
    error.clear();
  }
}

}  // namespace

void remove_scratch_folder(const std::filesystem::path& folder) {
  // A few rounds, for what the engine writes while it shuts down.
  for (int round = 0; round < 20; ++round) {
    remove_folder_contents(folder);
    std::error_code error;
    // A folder that is already gone counts as done. After 20 rounds the function gives up without
    // reporting what is left.
    if (std::filesystem::remove(folder, error) || !std::filesystem::exists(folder, error)) return;
    std::this_thread::sleep_for(100ms);
  }
}

Result<std::string> page_command(View& view, const std::string& method, const std::string& params) {
  // Shared with the callback, because a reply may still come after the wait below has timed out
  // and this frame is gone.
  auto promise = std::make_shared<std::promise<Result<std::string>>>();
  auto future = promise->get_future();
  EngineEnvironment::on_loop([&] {
    backend::send_page_command(EngineEnvironment::platform(), view.label(), method, params,
                               [promise](Result<std::string> result) { promise->set_value(std::move(result)); });
  });
  if (future.wait_for(default_timeout) != std::future_status::ready) return make_error("no reply to " + method);
  return future.get();
}

// ---- PageStore -------------------------------------------------------------------

void PageStore::put(std::string path, std::string body, std::string content_type) {
  std::lock_guard lock(mutex_);
  // Replaces a document already at that path. The key has to look like what path_of returns, with
  // a leading slash and no query, or respond does not find it.
  documents_[std::move(path)] = {std::move(content_type), std::move(body)};
}

void PageStore::clear() {
  std::lock_guard lock(mutex_);
  documents_.clear();
}

http::Response PageStore::respond(std::string_view uri) const {
  http::Response response;
  // Held until the body is copied, because found points into the map, which a test may change
  // meanwhile.
  std::lock_guard lock(mutex_);
  auto found = documents_.find(path_of(uri));
  if (found == documents_.end()) {
    response.status = 404;
    response.headers.append("Content-Type", "text/plain");
    response.body = http::to_bytes("not found");
    return response;
  }
  response.headers.append("Content-Type", found->second.first);
  response.body = http::to_bytes(found->second.second);
  return response;
}

// ---- View ----------------------------------------------------------------------------

template <typename T, typename Match>
std::optional<T> View::wait_in(const std::vector<T>& records, Match match, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<T> found;
  // Looks at the records already there before sleeping, so an earlier match returns at once and
  // the oldest one wins. match runs with mutex_ held and must not call a View method that locks
  // it, such as messages().
  changed_.wait_for(lock, timeout, [&] {
    for (const auto& record : records) {
      if (match(record)) {
        found = record;
        return true;
      }
    }
    return false;
  });
  return found;
}

// Wraps the expression in an async function that posts its outcome as a web message;
// record_message files it under the id and wakes the wait below. For a first eval of 1 + 1 the
// page posts the prefix and then 1:{"ok":true,"value":2}, and results_["1"] gets the part after
// the first colon. Call it off the loop thread, which has to be free to deliver the report.
Result<json::Value> View::eval(const std::string& expression, std::chrono::milliseconds timeout) {
  std::string id;
  {
    // The lock covers the id alone: run waits for the loop thread, which takes mutex_ itself in
    // the record methods, so holding it across run could block both.
    std::lock_guard lock(mutex_);
    id = std::to_string(next_eval_++);
  }
  std::string script = "(async () => { let report; try { report = { ok: true, value: await (0, eval)(" +
                       json::quote(expression) +
                       ") }; } catch (e) { report = { ok: false, error: String(e) }; } "
                       "window.chrome.webview.postMessage(" +
                       json::quote(std::string(eval_prefix) + id + ":") + " + JSON.stringify(report)); })();";
  run(script);
  std::unique_lock lock(mutex_);
  // Ids are not reused, so a report that arrives after its timeout cannot answer a later eval.
  if (!changed_.wait_for(lock, timeout, [&] { return results_.contains(id); })) {
    return make_error("no result in time for: " + expression);
  }
  auto report = json::parse(results_.at(id));
  if (!report) return report.error();
  const auto* ok = report->find("ok");
  if (ok == nullptr || !ok->is_bool() || !ok->as_bool()) {
    const auto* error = report->find("error");
    return make_error(error && error->is_string() ? error->as_string() : "failed");
  }
  // JSON.stringify leaves out an undefined value, so such a report has no "value" and gives a
  // default Value.
  const auto* value = report->find("value");
  return value ? *value : json::Value();
}

// Returns once the script is handed over, without waiting for its effects. A failed hand-over is
// recorded as a test failure, so callers get nothing to check.
void View::run(const std::string& script) {
  EngineEnvironment::on_loop([&] {
    auto evaluated = EngineEnvironment::platform().evaluate_script(label_, script);
    if (!evaluated) ADD_FAILURE() << evaluated.error().message;
  });
}

std::optional<WebMessage> View::wait_for_message(const std::function<bool(const WebMessage&)>& match,
                                                 std::chrono::milliseconds timeout) {
  return wait_in(messages_, match, timeout);
}

std::optional<http::Request> View::wait_for_ipc(const std::function<bool(const http::Request&)>& match,
                                                std::chrono::milliseconds timeout) {
  return wait_in(ipc_requests_, match, timeout);
}

std::optional<PageLoadRecord> View::wait_for_load(window::PageLoad event, std::string_view url,
                                                  std::chrono::milliseconds timeout) {
  // A load recorded before the call matches too, so waiting for a reload of the same URL needs a
  // look at loads() first.
  return wait_in(loads_, [&](const PageLoadRecord& r) { return r.event == event && r.url == url; }, timeout);
}

std::optional<window::WindowEvent> View::wait_for_event(window::WindowEvent::Kind kind,
                                                        std::chrono::milliseconds timeout) {
  return wait_in(events_, [&](const window::WindowEvent& e) { return e.kind == kind; }, timeout);
}

std::vector<WebMessage> View::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<PageLoadRecord> View::loads() const {
  std::lock_guard lock(mutex_);
  return loads_;
}

void View::keep_records(bool keep) {
  std::lock_guard lock(mutex_);
  keep_records_ = keep;
}

void View::record_message(std::string source_url, std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (text.starts_with(eval_prefix)) {
      auto rest = std::string_view(text).substr(eval_prefix.size());
      auto colon = rest.find(':');
      results_[std::string(rest.substr(0, colon))] = std::string(rest.substr(colon + 1));
    } else if (keep_records_) {
      messages_.push_back({std::move(source_url), std::move(text)});
    }
  }
  changed_.notify_all();
}

void View::record_ipc(const http::Request& request) {
  {
    std::lock_guard lock(mutex_);
    if (keep_records_) ipc_requests_.push_back(request);
  }
  changed_.notify_all();
}

void View::record_load(window::PageLoad event, std::string url) {
  {
    std::lock_guard lock(mutex_);
    loads_.push_back({event, std::move(url)});
  }
  changed_.notify_all();
}

void View::record_event(const window::WindowEvent& event) {
  std::function<void(const window::WindowEvent&)> observer;
  {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    // Copied so that it can be called after the lock is dropped; the observer may then use methods
    // of this View that lock, such as messages().
    observer = event_observer_;
  }
  changed_.notify_all();
  if (observer) observer(event);
}

void View::watch_events(std::function<void(const window::WindowEvent&)> observer) {
  std::lock_guard lock(mutex_);
  event_observer_ = std::move(observer);
}

// ---- EngineEnvironment -------------------------------------------------------------------

void EngineEnvironment::SetUp() {
  auto& e = engine();
  auto folder = make_scratch_folder("corvanel-e2e");
  ASSERT_TRUE(folder.ok()) << folder.error().message;
  e.profile = *folder;

  const auto make = [] {
    return backend::make_platform(remote_origin, [](http::Request request, http::Responder respond) {
      respond(engine().remote.respond(request.uri));
    });
  };
  const window::WindowEventHandlers handlers{
      .on_event =
          [](const window::WindowEvent& event) {
            // Held while the event is recorded, so once stop_routing_events_to returns, no
            // delivery to that view is still running. An observer set with watch_events runs
            // inside this lock and must not open or close views.
            std::lock_guard lock(engine().views_mutex);
            if (auto found = engine().views.find(event.window_label); found != engine().views.end()) {
              found->second->record_event(event);
            }
          },
      .on_close_requested = [](const std::string&) { return true; },
  };
  std::promise<void> ready;
  auto started = ready.get_future();
  std::string failure;
  if (backend::platform_lives_on_its_loop_thread) {
    // Made, run and ended on the loop thread.
    e.loop = std::thread([&e, &ready, &failure, make, handlers] {
      auto made = make();
      if (!made) {
        // Written before the signal and read after the wait, so the two threads do not meet on it.
        // Signalling here as well spares a failed start the full 30 seconds.
        failure = made.error().message;
        ready.set_value();
        return;
      }
      e.platform = std::move(*made);
      e.platform->set_window_event_handlers(handlers);
      e.exit_code = e.platform->run([&ready] { ready.set_value(); });
      e.platform.reset();
    });
  } else {
    auto made = make();
    ASSERT_TRUE(made.ok()) << made.error().message;
    e.platform = std::move(*made);
    e.platform->set_window_event_handlers(handlers);
    e.loop = std::thread([&e, &ready] { e.exit_code = e.platform->run([&ready] { ready.set_value(); }); });
  }
  ASSERT_EQ(started.wait_for(30s), std::future_status::ready) << "the platform's loop did not start";
  ASSERT_EQ(failure, "") << "the platform could not be made";
}

void EngineEnvironment::TearDown() {
  auto& e = engine();
  if (e.platform) {
    e.platform->exit(0);
    // Joined before exit_code is read, since the loop thread writes it when run returns.
    if (e.loop.joinable()) e.loop.join();
    EXPECT_EQ(e.exit_code, 0);
  }
  // A loop thread that ended after a failed make still has to be joined: destroying a joinable
  // std::thread terminates the process.
  if (e.loop.joinable()) e.loop.join();
  // Destroys a platform made on this thread, now that its loop has ended; one that lived on the
  // loop thread was reset there already.
  e.platform.reset();
  remove_scratch_folder(e.profile);
}

window::Platform& EngineEnvironment::platform() { return *engine().platform; }
PageStore& EngineEnvironment::local_pages() { return engine().local; }
PageStore& EngineEnvironment::remote_pages() { return engine().remote; }
const std::filesystem::path& EngineEnvironment::profile_folder() { return engine().profile; }

void EngineEnvironment::on_loop(const std::function<void()>& task) {
  // The lambda shares ownership, so the promise outlives set_value even if the waiter wakes and
  // returns before that call has ended. task can go by reference because this function does not
  // return until it has run.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  platform().post([&task, done] {
    task();
    done->set_value();
  });
  if (finished.wait_for(60s) != std::future_status::ready) {
    ADD_FAILURE() << "the loop thread did not run the task";
    std::abort();  // the task refers to the caller's frame
  }
}

void EngineEnvironment::route_events_to(View* view) {
  std::lock_guard lock(engine().views_mutex);
  engine().views[view->label()] = view;
}

void EngineEnvironment::stop_routing_events_to(View* view) {
  std::lock_guard lock(engine().views_mutex);
  engine().views.erase(view->label());
}

// ---- EngineTest -------------------------------------------------------------------------------

window::WebViewOptions EngineTest::default_options(View& view) {
  window::WebViewOptions options;
  options.label = view.label();
  options.user_data_folder = EngineEnvironment::profile_folder().string();
  options.custom_schemes["bridge"] = [](http::Request request, http::Responder respond) {
    respond(EngineEnvironment::local_pages().respond(request.uri));
  };
  // The handlers keep a reference to the view, which stays at one address while views_ grows
  // because a unique_ptr holds it.
  options.custom_schemes["ipc"] = [&view](http::Request request, http::Responder respond) {
    view.record_ipc(request);
    http::Response response;
    response.headers.append("Access-Control-Allow-Origin", "*");
    response.body = http::to_bytes("ok");
    respond(std::move(response));
  };
  options.web_message_handler = [&view](const std::string& source, std::string message, window::MessageReply) {
    view.record_message(source, std::move(message));
  };
  options.navigation_hook = [](const std::string&) { return true; };
  options.page_load_hook = [&view](window::PageLoad event, const std::string& url) { view.record_load(event, url); };
  return options;
}

View& EngineTest::open(const std::string& url,
                       const std::function<void(View&, window::WebViewOptions&)>& customize, std::string label) {
  // Static, so the numbers run on across tests. A label given by the caller uses none up.
  static int next = 1;
  if (label.empty()) label = "view" + std::to_string(next++);
  auto& view = *views_.emplace_back(std::make_unique<View>(std::move(label)));
  // Routed before the window exists, so that its first events are recorded too.
  EngineEnvironment::route_events_to(&view);
  auto options = default_options(view);
  options.url = url;
  // Runs on the caller's thread after the URL and the test handlers are set, so it can replace
  // either.
  if (customize) customize(view, options);
  on_loop([&] {
    WindowConfig config;
    config.label = view.label();
    config.title = "Corvanel";
#ifdef _WIN32
    // A Win32 web view takes its colour scheme from its window, whose theme
    // is the configuration's or else the system's (window/win32); the host
    // names the same theme for both (host.cpp), and so does this window.
    config.theme = options.theme;
#endif
    auto window = platform().create_window(config, {});
    if (!window) {
      ADD_FAILURE() << window.error().message;
      return;
    }
    auto webview = platform().create_webview(view.label(), std::move(options));
    if (!webview) {
      ADD_FAILURE() << webview.error().message;
      // The window goes again, but the View stays in views_ and is still returned to the caller.
      platform().destroy_window(view.label());
    }
  });
  return view;
}

void EngineTest::close(View& view) {
  // Destroyed before the routing stops, so events reported meanwhile still reach the view. The
  // View stays in views_, and its records can be read until TearDown.
  on_loop([&] { platform().destroy_window(view.label()); });
  EngineEnvironment::stop_routing_events_to(&view);
}

void EngineTest::SetUp() { account_ = backend::start_account(); }

void EngineTest::TearDown() {
  for (auto& view : views_) close(*view);
  // Comes after the closes, because the web views' handlers refer to these objects.
  views_.clear();
  EngineEnvironment::local_pages().clear();
  EngineEnvironment::remote_pages().clear();
  // What the closes let go of is let go of by the time the loop comes round.
  on_loop([] {});
  if (const std::string left = backend::account_report(account_); !left.empty()) {
    ADD_FAILURE() << "the web-view runtime's account after the test:\n" << left;
  }
  // A test that tears down midway (one per row) is judged afresh from here.
  account_ = backend::start_account();
}

}  // namespace corvanel::e2e

// GoogleTest takes ownership of the environment, which has to be added before RUN_ALL_TESTS for
// its SetUp to run ahead of the tests.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new corvanel::e2e::EngineEnvironment());
  return RUN_ALL_TESTS();
}
