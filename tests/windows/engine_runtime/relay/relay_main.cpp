// corvanel_engine_relay [--log FILE] -- PROGRAM [ARGS...]
//
// Serves engines to PROGRAM (a test run under Wine, which cannot hold the
// engine's pipe) over a loopback socket that only a client knowing the
// run's secret may use (relay_protocol.h), and ends with PROGRAM's status.
// No engine outlives the relay: when PROGRAM ends, or the relay is asked to
// end (SIGTERM, SIGINT, SIGHUP), every engine it started is ended first.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "common/hex.h"
#include "engine_session.h"
#include "relay_log.h"
#include "relayed_program.h"
#include "system/random.h"
#include "window/engine/engine_options.h"

namespace corvanel::engine_relay {
namespace {

// How long PROGRAM has to end after the relay passed it a signal to end.
constexpr auto program_grace = std::chrono::seconds(10);

struct Options {
  std::filesystem::path log;
  std::vector<std::string> command;
};

Result<Options> read_options(int argc, char** argv) {
  Options options;
  int at = 1;
  for (; at < argc; ++at) {
    const std::string_view argument = argv[at];
    if (argument == "--") {
      ++at;
      break;
    }
    if (argument == "--log" && at + 1 < argc) {
      options.log = argv[++at];
    } else {
      return make_error("unknown option " + std::string(argument));
    }
  }
  for (; at < argc; ++at) options.command.emplace_back(argv[at]);
  if (options.command.empty()) return make_error("no program given");
  return options;
}

Result<std::string> make_secret() {
  std::array<std::uint8_t, 32> bytes{};
  if (auto filled = system::fill_random(bytes); !filled) return filled.error();
  std::string secret;
  for (std::uint8_t byte : bytes) {
    secret += hex::lower_digits[byte >> 4];
    secret += hex::lower_digits[byte & 15];
  }
  return secret;
}

struct Listener {
  int fd = -1;
  std::uint16_t port = 0;
};

Result<Listener> listen_on_loopback() {
  Listener listener;
  listener.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener.fd < 0) return make_error(std::string("cannot make a socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // a free port, chosen by the system
  socklen_t size = sizeof address;
  if (bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener.fd, 16) != 0 ||
      getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    const int error = errno;
    ::close(listener.fd);
    return make_error(std::string("cannot listen on the loopback address: ") + std::strerror(error));
  }
  listener.port = ntohs(address.sin_port);
  return listener;
}

class Relay {
 public:
  Relay(const Options& options, std::string secret) : log_(options.log) {
    settings_.secret = std::move(secret);
    settings_.engine_executable = window::engine::default_chromium_executable;
    settings_.engine_log = options.log;
    settings_.folders = &folders_;
  }

  int serve(const Listener& listener, RelayedProgram& program, int signals) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    for (;;) {
      std::array<pollfd, 2> watched{pollfd{signals, POLLIN, 0}, pollfd{listener.fd, POLLIN, 0}};
      // Once the relay is ending it takes no further clients.
      const int ready = poll(watched.data(), deadline ? 1 : 2, deadline ? 200 : -1);
      if (ready < 0 && errno != EINTR) break;
      if (watched[0].revents & POLLIN) {
        signalfd_siginfo received{};
        if (read(signals, &received, sizeof received) == sizeof received && received.ssi_signo != SIGCHLD) {
          log_.write("signal " + std::to_string(received.ssi_signo) + ": ending the engines and the program");
          stop_sessions();
          ::kill(program.pid(), static_cast<int>(received.ssi_signo));
          if (!deadline) deadline = std::chrono::steady_clock::now() + program_grace;
        }
      }
      if (program.reap_if_ended()) break;
      if (deadline && std::chrono::steady_clock::now() >= *deadline) {
        log_.write("the program did not end in time: killed");
        ::kill(program.pid(), SIGKILL);
        deadline = std::chrono::steady_clock::now() + program_grace;
      }
      if (!deadline && (watched[1].revents & POLLIN)) accept_client(listener.fd);
    }
    // All at once, so that the engines end side by side; then each session
    // waits for its own and joins.
    stop_sessions();
    sessions_.clear();
    log_.write("the program ended with " + std::to_string(program.exit_status()));
    return program.exit_status();
  }

 private:
  void accept_client(int listener) {
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    sessions_.remove_if([](const std::unique_ptr<EngineSession>& session) { return session->finished(); });
    sessions_.push_back(std::make_unique<EngineSession>(client, settings_, log_));
  }

  void stop_sessions() {
    for (auto& session : sessions_) session->stop();
  }

  RelayLog log_;
  FolderClaims folders_;
  SessionSettings settings_;
  std::list<std::unique_ptr<EngineSession>> sessions_;
};

int run(int argc, char** argv) {
  auto options = read_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "corvanel_engine_relay: %s\nusage: %s [--log FILE] -- PROGRAM [ARGS...]\n",
                 options.error().message.c_str(), argv[0]);
    return 2;
  }
  // The signals are read from a descriptor, so they are blocked here, before
  // any thread exists, for every thread; the program and the engines start
  // with them unblocked.
  sigset_t handled;
  sigemptyset(&handled);
  for (int signal_number : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&handled, signal_number);
  pthread_sigmask(SIG_BLOCK, &handled, nullptr);
  const int signals = signalfd(-1, &handled, SFD_CLOEXEC);
  auto secret = make_secret();
  auto listener = listen_on_loopback();
  if (signals < 0 || !secret || !listener) {
    std::fprintf(
        stderr, "corvanel_engine_relay: %s\n",
        signals < 0 ? std::strerror(errno) : (!secret ? secret.error().message : listener.error().message).c_str());
    return 2;
  }
  const std::string address = "127.0.0.1:" + std::to_string(listener->port) + ":" + *secret;
  Relay relay(*options, *secret);
  auto program = RelayedProgram::start(options->command, address);
  if (!program) {
    std::fprintf(stderr, "corvanel_engine_relay: %s\n", program.error().message.c_str());
    return 127;
  }
  return relay.serve(*listener, *program, signals);
}

}  // namespace
}  // namespace corvanel::engine_relay

int main(int argc, char** argv) { return corvanel::engine_relay::run(argc, argv); }
