// One engine (a Chromium browser process on the Linux side) reached through
// the relay over loopback. A Windows process under Wine cannot hold the
// engine's protocol pipe, so the relay (relay/) starts the engine with the
// pipe, exactly as the Linux engine layer does, and forwards its messages
// over a loopback socket that only a client knowing the run's secret may use.
//
// Everything here runs on the thread that opened the link (the runtime's UI
// thread, which pumps window messages): replies, events and the engine's end
// arrive through that thread's messages, never on another thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "window/engine/devtools_connection.h"

namespace corvanel::engine_runtime {

using window::engine::Element;
using window::engine::EventHandler;
using window::engine::Reply;
using window::engine::ReplyCallback;

// What the engine is started with: the user-data folder (a Windows path; the
// relay gets its Unix form) and the browser arguments the environment's
// options add.
struct EngineLaunch {
  std::wstring user_data_folder;
  std::wstring additional_arguments;
  std::wstring language;
};

// Why the engine ended, once, after every pending command failed.
struct EngineEnd {
  bool asked = false;  // by close(), not by a crash or a kill
  std::string reason;  // the relay's account ("killed by signal 9", "exited with 0")
};

class EngineLink {
 public:
  // Connects to the relay named by the environment (CORVANEL_ENGINE_RELAY)
  // and has it start an engine; done runs on this thread, later, with the
  // link or why there is none. A process without the relay gets an error.
  static void open(EngineLaunch launch, std::function<void(Result<std::shared_ptr<EngineLink>>)> done);

  virtual ~EngineLink() = default;

  // A protocol command to the browser ("" session) or a target's session;
  // params is a JSON object text. The callback runs on this thread with the
  // reply, or with an error once the engine has gone.
  virtual void send(std::string_view session, std::string_view method, std::string_view params,
                    ReplyCallback callback = {}) = 0;

  // Every event of every session goes to every subscriber, in order, until
  // its subscription is dropped (each web view keeps its own and looks at
  // its own sessions).
  class Subscription {
   public:
    virtual ~Subscription() = default;
  };
  virtual std::unique_ptr<Subscription> subscribe(EventHandler handler) = 0;
  // The engine's end, once: at close() or when the browser process ends.
  virtual std::unique_ptr<Subscription> on_end(std::function<void(const EngineEnd&)> handler) = 0;
  virtual bool ended() const = 0;

  // Ends the engine as a program ending would (the relay closes its pipe and
  // waits for it).
  virtual void close() = 0;

  // What the tests ask of the relay on the Linux side: the browser process's
  // id, and killing it or one of its children (a renderer) with SIGKILL.
  // Both of the calls below wait for the relay's answer (it answers at
  // once): when kill_process returns, the signal has been sent, and the
  // engine's own account of it (a crashed target, the end) follows through
  // this thread's messages.
  virtual unsigned long browser_process_id() const = 0;
  virtual void kill_process(unsigned long process_id) = 0;
  // The browser's renderer processes as the system lists them now; empty
  // once the engine has gone.
  virtual std::vector<unsigned long> renderer_process_ids() = 0;
};

}  // namespace corvanel::engine_runtime
