/*
 * Runs one engine's link from the first greeting to the reported end. start() connects, sends the
 * greeting and spawns a reader thread; the reader cuts the stream into messages, gives control
 * answers to ControlReplies and posts the rest through the inbox to the owner thread. There
 * on_message() drives state_ from starting to running to ended, and passes protocol messages to
 * connection_, which comes back through on_event(). state_, the subscriber lists and the flags
 * have no lock, because only the owner thread touches them.
 */
#include "engine_link_impl.h"

#include <chrono>

#include "common/log.h"
#include "relay/relay_protocol.h"
#include "window/engine/message_splitter.h"

namespace corvanel::engine_runtime {
namespace {

using window::engine::DevToolsMessage;

constexpr std::string_view log_target = "corvanel::engine_runtime";
// The relay answers its control messages at once; past this it is taken to
// have gone.
constexpr auto control_timeout = std::chrono::seconds(10);
constexpr std::string_view gone_text = "the engine has gone";

// The connection's messages to the relay's socket.
class SocketWriter : public window::engine::MessageWriter {
 public:
  // The link's own socket is shared here, so the connection writes to the same stream that carries
  // the greeting and the control messages.
  explicit SocketWriter(std::shared_ptr<EngineSocket> socket) : socket_(std::move(socket)) {}
  Result<void> write(std::string_view message) override { return socket_->send(message); }
  void close() override { socket_->finish_sending(); }

 private:
  std::shared_ptr<EngineSocket> socket_;
};

}  // namespace

// Call this before sending the question: answer() drops a text that finds no waiter. After
// fail_all() the future is ready at once with an empty string, so a late caller does not block.
std::future<std::string> ControlReplies::expect() {
  MutexLock lock(mutex_);
  std::promise<std::string> promise;
  auto future = promise.get_future();
  if (ended_) {
    promise.set_value({});
  } else {
    waiting_.push_back(std::move(promise));
  }
  return future;
}

void ControlReplies::answer(std::string text) {
  MutexLock lock(mutex_);
  if (waiting_.empty()) return;
  // Answers carry no id, so the oldest waiter takes the next one; questions must be sent in the
  // order of their expect() calls.
  waiting_.front().set_value(std::move(text));
  waiting_.erase(waiting_.begin());
}

void ControlReplies::fail_all() {
  MutexLock lock(mutex_);
  // Set under the same lock as the waiters are failed, so an expect() racing with the end is
  // either in the list here or sees ended_.
  ended_ = true;
  for (auto& promise : waiting_) promise.set_value({});
  waiting_.clear();
}

// Members initialise in the order the class declares them: socket_ must stay ahead of connection_,
// whose writer copies it.
RelayEngineLink::RelayEngineLink(std::shared_ptr<EngineLinkInbox> inbox, std::shared_ptr<EngineSocket> socket)
    : owner_thread_(GetCurrentThreadId()),
      inbox_(std::move(inbox)),
      socket_(std::move(socket)),
      connection_(std::make_unique<SocketWriter>(socket_)) {
  connection_.set_event_handler(
      [this](std::string_view session, std::string_view method, Element params) { on_event(session, method, params); });
}

Result<std::shared_ptr<RelayEngineLink>> RelayEngineLink::start(const engine_relay::Address& address,
                                                                const std::string& launch_request) {
  auto inbox = EngineLinkInbox::make();
  if (!inbox) return make_error("cannot make the link's message window: " + inbox.error().message);
  auto socket = EngineSocket::connect(address);
  if (!socket) return socket.error();
  std::shared_ptr<EngineSocket> shared_socket = std::move(*socket);
  // The terminators are added as characters; a "\0" literal would append nothing. The greeting
  // goes out before the link and its connection exist, so no command can precede the secret.
  std::string greeting = address.secret + '\0' + launch_request + '\0';
  if (auto sent = shared_socket->send(greeting); !sent) return sent.error();

  std::shared_ptr<RelayEngineLink> link(new RelayEngineLink(*inbox, shared_socket));
  // A deliberate cycle, set before the reader can post anything. on_started() or on_ended() breaks
  // it by moving the pointer out.
  link->self_while_starting_ = link;
  // The reader gets only a weak reference to the link. A strong one would keep the link alive
  // while the engine runs, and could make the destructor run on the reader thread, which would
  // then join itself.
  link->reader_ = std::thread(&RelayEngineLink::read_messages, shared_socket, *inbox, link->replies_,
                              std::weak_ptr<RelayEngineLink>(link));
  return link;
}

RelayEngineLink::~RelayEngineLink() {
  // Nothing more runs on this thread for the link; the relay reads the end
  // of the stream and ends the engine as at a program's end.
  inbox_->close();
  // Must come before the join: the reader is usually blocked in receive(), and the shutdown makes
  // that return 0 and ends its loop.
  socket_->shut_down();
  if (reader_.joinable()) reader_.join();
}

void RelayEngineLink::read_messages(std::shared_ptr<EngineSocket> socket, std::shared_ptr<EngineLinkInbox> inbox,
                                    std::shared_ptr<ControlReplies> replies, std::weak_ptr<RelayEngineLink> link) {
  // Runs on the reader thread: it only splits and hands over. Answers to
  // control messages go straight to the UI thread's waiting caller (which
  // blocks for them); everything else goes through the inbox, in order.
  window::engine::MessageSplitter splitter;
  auto hand_over = [&](DevToolsMessage message) {
    const std::string_view text = message.text();
    if (engine_relay::is_control(text)) {
      const auto verb = engine_relay::parse_control(text).verb;
      if (verb == engine_relay::killed_verb || verb == engine_relay::refused_verb ||
          verb == engine_relay::renderers_verb) {
        // Posting these to the inbox would stall ask_relay(): it blocks the very thread that runs
        // the inbox's tasks.
        replies->answer(std::string(text));
        return;
      }
    }
    // std::function needs a copyable task, so the message is held by a shared pointer instead of
    // being moved into the lambda.
    auto shared = std::make_shared<DevToolsMessage>(std::move(message));
    inbox->post([link, shared] {
      if (auto self = link.lock()) self->on_message(*shared);
    });
  };
  for (;;) {
    const std::span<char> space = splitter.space();
    const std::size_t got = socket->receive(space);
    if (got == 0) break;
    splitter.filled(got, hand_over);
  }
  // Reached on an orderly close and on a socket error alike. If the relay has already reported the
  // end, on_ended() ignores the task posted next and the first reason stays.
  replies->fail_all();
  inbox->post([link] {
    if (auto self = link.lock()) self->on_ended("the engine relay's connection closed");
  });
}

void RelayEngineLink::on_message(const DevToolsMessage& message) {
  if (state_ == State::ended) return;
  const std::string_view text = message.text();
  if (!engine_relay::is_control(text)) {
    // Protocol messages that come before the started message are dropped.
    if (state_ == State::running) connection_.dispatch(message);
    return;
  }
  const auto control = engine_relay::parse_control(text);
  if (control.verb == engine_relay::started_verb && state_ == State::starting) {
    on_started(control.argument);
  } else if (control.verb == engine_relay::ended_verb) {
    on_ended("the engine ended: " + std::string(control.argument));
  } else if (control.verb == engine_relay::failed_verb) {
    on_ended("the engine could not be started: " + std::string(control.argument));
  } else {
    log::record(log::Level::warn, log_target, "unexpected message from the relay dropped");
  }
}

void RelayEngineLink::on_started(std::string_view argument) {
  // Set before the callbacks run, so that a done can send() on the link straight away.
  state_ = State::running;
  browser_pid_ = static_cast<unsigned long>(engine_relay::leading_number(argument).value_or(0));
  // The last reference may be among the callers' (a done that drops it).
  const auto keep = std::move(self_while_starting_);
  auto waiting = std::move(waiting_opens_);
  waiting_opens_.clear();
  for (auto& done : waiting) done(std::static_pointer_cast<EngineLink>(keep));
}

// Order matters here: state_ changes first, so a command sent from a failing callback is refused
// through the inbox; then pending commands fail; then the waiting opens or the end subscribers
// hear of it. An end while starting goes to the opens alone.
void RelayEngineLink::on_ended(std::string reason) {
  if (state_ == State::ended) return;
  const bool was_starting = state_ == State::starting;
  state_ = State::ended;
  end_reason_ = std::move(reason);
  // Holds the link until this returns, since a callback below may drop the last outside reference.
  const auto keep = was_starting ? std::move(self_while_starting_) : shared_from_this();
  connection_.fail_all(gone_text);
  if (was_starting) {
    auto waiting = std::move(waiting_opens_);
    waiting_opens_.clear();
    for (auto& done : waiting) done(make_error(end_reason_));
    return;
  }
  const EngineEnd end{closing_, end_reason_};
  // Moved out so that handlers run over a list nobody else changes. An on_end() made inside a
  // handler sees the ended state and posts its own call.
  auto subscribers = std::move(end_subscribers_);
  end_subscribers_.clear();
  for (auto& subscriber : subscribers) {
    if (subscriber->active) subscriber->handler(end);
  }
}

void RelayEngineLink::join(OpenDone done) {
  if (state_ == State::starting) {
    waiting_opens_.push_back(std::move(done));
    return;
  }
  // The state is read when the task runs, not now: an engine that ends in between gives done the
  // end reason, not a dead link.
  inbox_->post([weak = weak_from_this(), done = std::move(done)] {
    auto self = weak.lock();
    if (self && self->state_ == State::running) {
      done(std::static_pointer_cast<EngineLink>(self));
    } else {
      done(make_error(self ? self->end_reason_ : std::string(gone_text)));
    }
  });
}

void RelayEngineLink::send(std::string_view session, std::string_view method, std::string_view params,
                           ReplyCallback callback) {
  // A failure is told later through the inbox, never inside the caller's
  // own call.
  auto fail_later = [this](ReplyCallback failed) {
    if (!failed) return;
    inbox_->post([failed = std::move(failed)] { failed(Reply{Element(), std::string(gone_text)}); });
  };
  // A closing link refuses commands even while state_ is still running, because its sending side
  // is already shut.
  if (state_ != State::running || closing_) {
    fail_later(std::move(callback));
    return;
  }
  sending_ = true;
  ReplyCallback guarded;
  if (callback) {
    // A failure reported while connection_.send() is still on the stack is put off through the
    // inbox; a reply that arrives later, good or bad, goes straight to the caller.
    guarded = [this, fail_later, callback = std::move(callback)](const Reply& reply) {
      if (sending_ && !reply.ok()) {
        fail_later(callback);
      } else {
        callback(reply);
      }
    };
  }
  connection_.send(session, method, params, std::move(guarded));
  sending_ = false;
}

void RelayEngineLink::on_event(std::string_view session, std::string_view method, Element params) {
  // A handler may subscribe or drop subscriptions: the ones current when
  // the event arrived hear it, unless dropped before their turn.
  std::erase_if(event_subscribers_, [](const auto& subscriber) { return !subscriber->active; });
  // A copy, because a handler that subscribes would grow the vector under the loop. The new
  // subscriber hears the next event first.
  const auto subscribers = event_subscribers_;
  for (const auto& subscriber : subscribers) {
    if (subscriber->active) subscriber->handler(session, method, params);
  }
}

namespace {

template <typename Subscriber>
class SubscriptionOf : public EngineLink::Subscription {
 public:
  explicit SubscriptionOf(std::shared_ptr<Subscriber> subscriber) : subscriber_(std::move(subscriber)) {}
  // Only clears the flag, so dropping a subscription inside a handler leaves the running loop
  // intact; the entry is erased later. The shared subscriber also lets the subscription outlive
  // the link.
  ~SubscriptionOf() override { subscriber_->active = false; }

 private:
  std::shared_ptr<Subscriber> subscriber_;
};

}  // namespace

std::unique_ptr<EngineLink::Subscription> RelayEngineLink::subscribe(EventHandler handler) {
  auto subscriber = std::make_shared<EventSubscriber>(EventSubscriber{std::move(handler)});
  event_subscribers_.push_back(subscriber);
  return std::make_unique<SubscriptionOf<EventSubscriber>>(std::move(subscriber));
}

std::unique_ptr<EngineLink::Subscription> RelayEngineLink::on_end(std::function<void(const EngineEnd&)> handler) {
  auto subscriber = std::make_shared<EndSubscriber>(EndSubscriber{std::move(handler)});
  if (state_ == State::ended) {
    // Told later, as if it had been subscribed in time.
    inbox_->post([subscriber, end = EngineEnd{closing_, end_reason_}] {
      if (subscriber->active) subscriber->handler(end);
    });
  } else {
    std::erase_if(end_subscribers_, [](const auto& old) { return !old->active; });
    end_subscribers_.push_back(subscriber);
  }
  return std::make_unique<SubscriptionOf<EndSubscriber>>(std::move(subscriber));
}

void RelayEngineLink::close() {
  if (closing_ || state_ == State::ended) return;
  // state_ stays running until the relay reports the end, so that report is still handled and
  // EngineEnd::asked comes out true.
  closing_ = true;
  // The relay closes the engine's pipe once our side of the stream ends,
  // and reports the engine's end, which ends the link.
  connection_.close();
}

std::string RelayEngineLink::ask_relay(std::string_view verb, std::string_view argument) {
  if (state_ != State::running) return {};
  // Registered before the send, as the reader may receive the answer before send() returns.
  auto answer = replies_->expect();
  if (!socket_->send(engine_relay::control_message(verb, argument))) return {};
  if (answer.wait_for(control_timeout) != std::future_status::ready) return {};
  return answer.get();
}

void RelayEngineLink::kill_process(unsigned long process_id) {
  const std::string id = std::to_string(process_id);
  const std::string answer = ask_relay(engine_relay::kill_verb, id);
  // Success needs the killed verb followed by this same id; a refusal, a timeout or a lost
  // connection is only logged.
  if (answer != std::string(engine_relay::killed_verb) + " " + id) {
    log::record(log::Level::warn, log_target,
                "the relay did not kill process " + id + (answer.empty() ? std::string() : ": " + answer));
  }
}

std::vector<unsigned long> RelayEngineLink::renderer_process_ids() {
  const std::string answer = ask_relay(engine_relay::renderers_verb, {});
  const auto control = engine_relay::parse_control(answer);
  std::vector<unsigned long> ids;
  if (control.verb != engine_relay::renderers_verb) return ids;
  std::string_view rest = control.argument;
  // For the argument "412 87", the first pass stores 412 and cuts through the space, leaving "87";
  // the second stores 87, finds no space and stops. A piece that does not start with a number is
  // skipped.
  while (!rest.empty()) {
    if (auto id = engine_relay::leading_number(rest)) ids.push_back(static_cast<unsigned long>(*id));
    const auto space = rest.find(' ');
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return ids;
}

}  // namespace corvanel::engine_runtime
