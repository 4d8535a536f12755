/*
 * Serves one client on a thread started by the constructor: it checks the secret, takes the first
 * message as a launch request, then passes control messages to on_control and the others to the
 * browser's pipe. The pipe reader's thread carries the browser's messages back and calls
 * on_engine_end when the pipe ends. Both threads meet in wait_for_engine, where process_mutex_
 * guards the process and the folder claim. When the engine ends first, the socket is shut down, so
 * receive returns 0 and run finishes through end_engine.
 */
#include "engine_session.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <simdjson.h>

#include "engine_processes.h"
#include "relay_protocol.h"
#include "system/files.h"
#include "window/engine/launch_arguments.h"
#include "window/engine/message_splitter.h"

namespace corvanel::engine_relay {
namespace {

using window::engine::DevToolsMessage;

// The browser's wait status as the client is told it: "exit status 0" for a
// clean end, which ChromiumProcess reports as no text at all.
std::string ending_text(const std::string& status) { return status.empty() ? "exit status 0" : status; }

// Splits the milliseconds over the two fields of timeval: 1500 becomes 1 second and 500000
// microseconds. Zero in both means no limit, which the constructor uses to lift the handshake's
// timeout.
void set_receive_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

struct LaunchRequest {
  std::string user_data_folder;
  std::string arguments;
  std::string language;
};

Result<LaunchRequest> read_launch_request(const DevToolsMessage& message) {
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  // The false tells simdjson not to copy the input, so it relies on its padding bytes being
  // readable behind the message.
  if (parser.parse(message.data(), message.size(), false).get(object) != simdjson::SUCCESS) {
    return make_error("the launch request is not a JSON object");
  }
  LaunchRequest request;
  std::string_view text;
  if (object["userDataFolder"].get(text) != simdjson::SUCCESS || text.empty() || text.front() != '/') {
    return make_error("the launch request has no absolute userDataFolder");
  }
  request.user_data_folder = std::string(text);
  if (object["arguments"].get(text) == simdjson::SUCCESS) request.arguments = std::string(text);
  if (object["language"].get(text) == simdjson::SUCCESS) request.language = std::string(text);
  return request;
}

}  // namespace

EngineSession::EngineSession(int client, const SessionSettings& settings, RelayLog& log)
    : settings_(settings), log_(log), client_(client), name_("connection " + std::to_string(client)) {
  set_receive_timeout(client, settings.handshake_timeout);
  thread_ = std::thread([this, client] {
    if (read_secret()) {
      set_receive_timeout(client, std::chrono::milliseconds(0));
      run();
    } else {
      say("refused: it did not begin with the secret");
    }
    // The connection ends with the session, whoever ended it.
    client_.shut_down();
    finished_ = true;
  });
}

EngineSession::~EngineSession() {
  // The shutdown wakes a receive that blocks the thread; joining first could last as long as the
  // client stays silent.
  stop();
  if (thread_.joinable()) thread_.join();
}

void EngineSession::say(std::string_view line) { log_.write(name_ + ": " + std::string(line)); }

bool EngineSession::read_secret() {
  // Byte by byte, so that a client gets no further than the first byte that
  // is not the secret's, and nothing past the secret is consumed here.
  const std::string expected = settings_.secret + '\0';
  // The terminator counts too: a three-letter secret takes four reads. A timeout also makes
  // receive return 0, so a silent client fails here.
  for (char wanted : expected) {
    char got = 0;
    if (client_.receive({&got, 1}) != 1 || got != wanted) return false;
  }
  return true;
}

void EngineSession::run() {
  window::engine::MessageSplitter splitter;
  bool launched = false;
  bool going = true;
  while (going) {
    const std::span<char> space = splitter.space();
    const std::size_t got = client_.receive(space);
    if (got == 0) break;
    splitter.filled(got, [&](DevToolsMessage message) {
      // One read can complete several messages, and after a failed launch those left in the buffer
      // must not be handled.
      if (!going) return;
      if (!launched) {
        launched = true;
        going = launch(message);
      } else if (is_control(message.text())) {
        // The extra byte is the message's terminator, which marks its end in the browser's pipe.
        on_control(message.text());
      } else if (auto written = to_browser_->write({message.data(), message.size() + 1}); !written) {
        // The browser has gone; its reader reports how, and ends the
        // connection.
        say(written.error().message);
      }
    });
  }
  // to_browser_ is still null when the launch failed before serve_engine; then there is no process
  // for end_engine to wait for.
  if (launched && to_browser_) say("connection closed, engine ended: " + ending_text(end_engine()));
}

Result<std::string> EngineSession::claim_folder(const std::string& user_data_folder) {
  if (auto made = system::make_folders(user_data_folder); !made) return made.error();
  std::error_code ignored;
  // Canonical, so that two spellings such as /data/a and /data/x/../a claim the same folder.
  std::string folder = std::filesystem::weakly_canonical(user_data_folder, ignored).string();
  if (folder.empty()) folder = user_data_folder;
  // Longer than the grace the previous engine may use up before it is killed: with the default
  // 5000 ms the limit is 10 seconds.
  if (!settings_.folders->claim(folder, settings_.exit_grace + std::chrono::seconds(5))) {
    return make_error("the user-data folder's previous engine did not end");
  }
  return folder;
}

bool EngineSession::refuse(std::string_view what, const std::string& why) {
  say(std::string(what) + ": " + why);
  (void)client_.send(control_message(failed_verb, why));
  return false;
}

bool EngineSession::launch(const DevToolsMessage& message) {
  auto request = read_launch_request(message);
  if (!request) return refuse("launch refused", request.error().message);
  auto folder = claim_folder(request->user_data_folder);
  if (!folder) return refuse("launch refused", folder.error().message);
  window::engine::LaunchSettings launch;
  launch.headless = true;
  launch.user_data_folder = request->user_data_folder;
  launch.browser_arguments = request->arguments;
  launch.language = request->language.empty() ? std::string("en-US") : request->language;
  auto process = window::engine::ChromiumProcess::start(settings_.engine_executable,
                                                        window::engine::launch_arguments(launch), settings_.engine_log);
  if (!process) {
    // wait_for_engine releases only a folder that serve_engine has stored in claimed_folder_, so a
    // failed start must give it back here.
    settings_.folders->release(*folder);
    return refuse("launch failed", process.error().message);
  }
  return serve_engine(std::move(*process), std::move(*folder));
}

bool EngineSession::serve_engine(std::unique_ptr<window::engine::ChromiumProcess> process, std::string folder) {
  browser_ = process->pid();
  to_browser_ = std::make_unique<window::engine::DevToolsPipeWriter>(process->release_input());
  const int from_browser = process->from_browser_fd();
  {
    MutexLock lock(process_mutex_);
    process_ = std::move(process);
    claimed_folder_ = folder;
  }
  say("engine " + std::to_string(browser_) + " started for " + folder);
  // On failure run still finds to_browser_ set and ends the engine through end_engine; no reader
  // has been started by then.
  if (!client_.send(control_message(started_verb, std::to_string(browser_)))) return false;
  // Whatever the browser wrote meanwhile waits in its pipe: the client sees
  // the answer first.
  from_browser_ = std::make_unique<window::engine::DevToolsPipeReader>(
      from_browser,
      [this](DevToolsMessage browser_message) {
        // The terminator is still in the buffer, right after the message.
        (void)client_.send({browser_message.data(), browser_message.size() + 1});
      },
      [this] { on_engine_end(); });
  return true;
}

void EngineSession::on_control(std::string_view message) {
  const Control control = parse_control(message);
  if (control.verb == kill_verb) {
    kill_process(control.argument);
  } else if (control.verb == renderers_verb) {
    // Looked up afresh for each request: two renderers give "120 131", none an empty argument.
    std::string list;
    for (pid_t renderer : renderer_processes(browser_)) {
      if (!list.empty()) list += ' ';
      list += std::to_string(renderer);
    }
    (void)client_.send(control_message(renderers_verb, list));
  } else {
    say("unknown control message dropped: " + std::string(message.substr(0, 64)));
  }
}

void EngineSession::kill_process(std::string_view argument) {
  const auto number = leading_number(argument);
  // Text without a number becomes -1 and fails the check below. Values up to 1 must not reach
  // kill, where 0 and -1 address many processes at once.
  const pid_t process = number ? static_cast<pid_t>(*number) : -1;
  const std::string id(argument.substr(0, 32));
  std::string refusal;
  if (process <= 1 || !is_browser_or_descendant(browser_, process)) {
    refusal = "not the engine's browser or one of its processes";
  } else if (::kill(process, SIGKILL) != 0) {
    refusal = std::strerror(errno);
  }
  if (refusal.empty()) {
    say("killed " + id);
    (void)client_.send(control_message(killed_verb, id));
  } else {
    say("kill of " + id + " refused: " + refusal);
    (void)client_.send(control_message(refused_verb, id + " " + refusal));
  }
}

void EngineSession::on_engine_end() {
  const std::string how = ending_text(wait_for_engine());
  say("engine ended: " + how);
  (void)client_.send(control_message(ended_verb, how));
  client_.shut_down();
}

std::string EngineSession::end_engine() {
  to_browser_->close();
  // The reader is dropped only after this wait has given up process_mutex_, because on_engine_end
  // takes the same lock on the reader's thread.
  std::string status = wait_for_engine();
  from_browser_.reset();  // the pipe has reached its end
  return status;
}

// Called on the session's thread and on the reader's, in either order. The lock makes the second
// caller wait, and the exchange leaves claimed_folder_ empty, so the folder is released once.
std::string EngineSession::wait_for_engine() {
  MutexLock lock(process_mutex_);
  std::string status = process_->wait(settings_.exit_grace);
  // The browser and its group are gone: the folder may serve the next.
  if (!claimed_folder_.empty()) settings_.folders->release(std::exchange(claimed_folder_, {}));
  return status;
}

}  // namespace corvanel::engine_relay
