// The link to one engine through the relay (relay/relay_protocol.h): the
// socket, a reader thread that splits what arrives into messages and hands
// them to the UI thread, and the protocol connection on that thread.
// engine_link.cpp opens these and shares one per user-data folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/mutex.h"
#include "engine_link.h"
#include "engine_link_inbox.h"
#include "engine_socket.h"
#include "window/engine/devtools_connection.h"
#include "window/engine/devtools_message.h"

namespace corvanel::engine_runtime {

using OpenDone = std::function<void(Result<std::shared_ptr<EngineLink>>)>;

// The relay's answers to kill and renderers, in the order they were asked:
// the reader thread hands each to the caller waiting for it.
class ControlReplies {
 public:
  std::future<std::string> expect() EXCLUDES(mutex_);
  void answer(std::string text) EXCLUDES(mutex_);
  // The connection ended: every waiter gets an empty answer.
  void fail_all() EXCLUDES(mutex_);

 private:
  Mutex mutex_;
  std::vector<std::promise<std::string>> waiting_ GUARDED_BY(mutex_);
  bool ended_ GUARDED_BY(mutex_) = false;
};

class RelayEngineLink : public EngineLink, public std::enable_shared_from_this<RelayEngineLink> {
 public:
  // Connects and asks for an engine; join() to hear of the relay's answer.
  static Result<std::shared_ptr<RelayEngineLink>> start(const engine_relay::Address& address,
                                                        const std::string& launch_request);
  ~RelayEngineLink() override;

  // done runs later, on this thread, with this link once the engine has
  // started (or why there is none): for each environment of the folder.
  void join(OpenDone done);
  bool opened_on_this_thread() const { return owner_thread_ == GetCurrentThreadId(); }

  void send(std::string_view session, std::string_view method, std::string_view params,
            ReplyCallback callback) override;
  std::unique_ptr<Subscription> subscribe(EventHandler handler) override;
  std::unique_ptr<Subscription> on_end(std::function<void(const EngineEnd&)> handler) override;
  bool ended() const override { return state_ == State::ended || closing_; }
  void close() override;
  unsigned long browser_process_id() const override { return browser_pid_; }
  void kill_process(unsigned long process_id) override;
  std::vector<unsigned long> renderer_process_ids() override;

 private:
  enum class State { starting, running, ended };
  template <typename Handler>
  struct Subscriber {
    Handler handler;
    bool active = true;
  };
  using EventSubscriber = Subscriber<EventHandler>;
  using EndSubscriber = Subscriber<std::function<void(const EngineEnd&)>>;

  RelayEngineLink(std::shared_ptr<EngineLinkInbox> inbox, std::shared_ptr<EngineSocket> socket);
  static void read_messages(std::shared_ptr<EngineSocket> socket, std::shared_ptr<EngineLinkInbox> inbox,
                            std::shared_ptr<ControlReplies> replies, std::weak_ptr<RelayEngineLink> link);

  // On the UI thread, in the order the relay sent them.
  void on_message(const window::engine::DevToolsMessage& message);
  void on_started(std::string_view argument);
  void on_ended(std::string reason);
  void on_event(std::string_view session, std::string_view method, Element params);
  // A round trip of a control message; the answer, or "" once the engine has
  // gone or the relay does not answer.
  std::string ask_relay(std::string_view verb, std::string_view argument);

  const DWORD owner_thread_;
  const std::shared_ptr<EngineLinkInbox> inbox_;
  const std::shared_ptr<EngineSocket> socket_;
  const std::shared_ptr<ControlReplies> replies_ = std::make_shared<ControlReplies>();
  window::engine::DevToolsConnection connection_;
  std::thread reader_;

  // UI thread only, from here on.
  State state_ = State::starting;
  bool closing_ = false;
  bool sending_ = false;
  unsigned long browser_pid_ = 0;
  std::vector<OpenDone> waiting_opens_;
  // The link keeps itself until the relay has answered the launch: nobody
  // else holds it before then.
  std::shared_ptr<RelayEngineLink> self_while_starting_;
  std::vector<std::shared_ptr<EventSubscriber>> event_subscribers_;
  std::vector<std::shared_ptr<EndSubscriber>> end_subscribers_;
  std::string end_reason_;
};

}  // namespace corvanel::engine_runtime
