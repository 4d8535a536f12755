// One client of the relay, on a thread of its own: the secret, the launch
// request, the engine started for it with the engine layer's own launch
// code, and then the messages both ways (relay_protocol.h) until one side
// ends. Whichever side ends first, the engine does not outlive the session.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "client_socket.h"
#include "common/mutex.h"
#include "folder_claims.h"
#include "relay_log.h"
#include "window/engine/chromium_process.h"
#include "window/engine/devtools_message.h"
#include "window/engine/devtools_pipe.h"

namespace corvanel::engine_relay {

struct SessionSettings {
  std::string secret;
  std::filesystem::path engine_executable;
  std::filesystem::path engine_log;
  std::chrono::milliseconds handshake_timeout{10000};
  // How long a browser whose pipe was closed may take to end before it is
  // killed.
  std::chrono::milliseconds exit_grace{5000};
  // Shared by the sessions: one engine per user-data folder at a time.
  FolderClaims* folders = nullptr;
};

class EngineSession {
 public:
  // Takes the accepted connection and starts serving it.
  EngineSession(int client, const SessionSettings& settings, RelayLog& log);
  // Ends the engine if it still runs, and joins.
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  // The relay is ending: the connection closes, and with it the engine.
  void stop() { client_.shut_down(); }
  bool finished() const { return finished_; }

 private:
  void run();
  bool read_secret();
  // The first message after the secret; false when no engine could be had.
  bool launch(const window::engine::DevToolsMessage& request);
  // The folder made and held for this session's engine: its canonical name.
  Result<std::string> claim_folder(const std::string& user_data_folder);
  // Tells the client why there is no engine; false.
  bool refuse(std::string_view what, const std::string& why);
  // The engine started: the client is told, and its messages flow.
  bool serve_engine(std::unique_ptr<window::engine::ChromiumProcess> process, std::string folder);
  void on_control(std::string_view message);
  void kill_process(std::string_view argument);
  // On the engine reader's thread: the browser closed its pipe.
  void on_engine_end();
  // Closes the browser's pipe and waits for its end: the wait status text.
  std::string end_engine();
  std::string wait_for_engine() EXCLUDES(process_mutex_);
  void say(std::string_view line);

  const SessionSettings& settings_;
  RelayLog& log_;
  ClientSocket client_;
  std::string name_;
  Mutex process_mutex_;
  std::unique_ptr<window::engine::ChromiumProcess> process_ GUARDED_BY(process_mutex_);
  // The folder this session's engine holds until it has ended.
  std::string claimed_folder_ GUARDED_BY(process_mutex_);
  pid_t browser_ = -1;  // set before the reader starts, then only read
  std::unique_ptr<window::engine::DevToolsPipeWriter> to_browser_;
  std::unique_ptr<window::engine::DevToolsPipeReader> from_browser_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace corvanel::engine_relay
