// The instance lock on Linux: a Unix socket named after the identifier. A
// socket that accepts is a running program; one that refuses is the file of a
// program that died, removed and replaced. Replacing happens under an flock
// of a file beside it, so that two starts that both find a dead socket do
// not both take over (the second finds the first's live socket instead).
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "system/error_text.h"
#include "system/files.h"
#include "system/single_instance.h"

namespace corvanel::system {
namespace {

using Clock = std::chrono::steady_clock;

// How long a connected start may take to say what it wants before the
// server drops it and serves the next.
constexpr int request_wait_ms = 1000;
// How often a start that finds the socket being replaced looks again.
constexpr auto retry_pause = std::chrono::milliseconds(20);

std::string errno_text(std::string_view what, int code) {
  return os_error_text(std::string(what) + ": " + std::strerror(code), code);
}

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// A file descriptor closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    return make_error("the path of the instance socket is too long: " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Waits until fd is ready for the events or the deadline; false on time-out.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, timeout_ms);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

// Reads one line (at most a few bytes) until the deadline. nullopt when the
// time ran out; the bytes read so far otherwise (short when the peer closed).
std::optional<std::string> read_line(int fd, Clock::time_point deadline) {
  std::string line;
  while (line.empty() || line.back() != '\n') {
    if (!wait_for(fd, POLLIN, milliseconds_until(deadline))) return std::nullopt;
    char bytes[16];
    const ssize_t got = ::recv(fd, bytes, sizeof(bytes), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    line.append(bytes, static_cast<std::size_t>(got));
    if (line.size() > 64) break;
  }
  return line;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The start that comes second: what asking the socket's owner gave. nullopt
// when nobody listens there (no file, or a dead one).
Result<std::optional<InstanceClaim::Outcome>> ask_owner(const std::string& path, Clock::time_point deadline) {
  auto address = socket_address(path);
  if (!address) return std::move(address).error();
  Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return make_error(errno_text("cannot make a socket", errno));
  // Unix sockets connect at once or not at all, but a full backlog (an owner
  // that accepts nothing) makes connect wait: a non-blocking one says so.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOENT || errno == ECONNREFUSED) return std::optional<InstanceClaim::Outcome>();
    if (errno == EAGAIN) {
      if (Clock::now() >= deadline) return std::optional(InstanceClaim::Outcome::silent);
      std::this_thread::sleep_for(retry_pause);
      continue;
    }
    return make_error(errno_text("cannot reach the running program at " + path, errno));
  }
  ::fcntl(fd.get(), F_SETFL, flags);
  if (!send_all(fd.get(), show_request)) return std::optional(InstanceClaim::Outcome::closed);
  const auto answer = read_line(fd.get(), deadline);
  if (!answer) return std::optional(InstanceClaim::Outcome::silent);
  if (*answer == shown_answer) return std::optional(InstanceClaim::Outcome::answered);
  return std::optional(InstanceClaim::Outcome::closed);
}

// A request being answered: the connection lives until the answer is given
// or dropped.
struct Connection {
  Descriptor fd;
};

class SocketInstanceLock final : public InstanceLock {
 public:
  SocketInstanceLock(Descriptor listener, std::string path, std::string guard_path, struct stat identity,
                     Descriptor wake_read, Descriptor wake_write)
      : listener_(std::move(listener)),
        path_(std::move(path)),
        guard_path_(std::move(guard_path)),
        identity_(identity),
        wake_read_(std::move(wake_read)),
        wake_write_(std::move(wake_write)) {}

  ~SocketInstanceLock() override {
    if (server_.joinable()) {
      const char stop = 0;
      (void)!::write(wake_write_.get(), &stop, 1);
      server_.join();
    }
    // Removed only while it is still ours, under the guard: a start that
    // replaced it meanwhile keeps its own.
    // The guard is waited for a moment only, so that a start that hangs
    // while it holds the guard cannot hold up this program's end: the
    // identity check alone is nearly as safe.
    Descriptor guard(::open(guard_path_.c_str(), O_RDWR | O_CLOEXEC));
    const auto give_up = Clock::now() + std::chrono::seconds(1);
    while (guard.valid() && ::flock(guard.get(), LOCK_EX | LOCK_NB) != 0 && Clock::now() < give_up) {
      std::this_thread::sleep_for(retry_pause);
    }
    struct stat now {};
    if (::lstat(path_.c_str(), &now) == 0 && now.st_ino == identity_.st_ino && now.st_dev == identity_.st_dev) {
      ::unlink(path_.c_str());
    }
  }

  void serve(std::function<void(Answer)> on_request) override {
    server_ = std::thread([this, on_request = std::move(on_request)] { run_server(on_request); });
  }

 private:
  void run_server(const std::function<void(Answer)>& on_request) {
    for (;;) {
      pollfd entries[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
      if (::poll(entries, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (entries[1].revents != 0) return;
      if ((entries[0].revents & POLLIN) == 0) continue;
      auto connection = std::make_shared<Connection>();
      connection->fd = Descriptor(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection->fd.valid()) continue;
      const auto request = read_line(connection->fd.get(), Clock::now() + std::chrono::milliseconds(request_wait_ms));
      if (!request || *request != show_request) continue;
      on_request([connection] { (void)send_all(connection->fd.get(), shown_answer); });
    }
  }

  Descriptor listener_;
  std::string path_;
  std::string guard_path_;
  struct stat identity_;
  Descriptor wake_read_, wake_write_;
  std::thread server_;
};

// Under the guard: asks once more (another start may have taken over since),
// else replaces whatever is at the path with a socket of ours.
Result<InstanceClaim> take_over(const std::string& path, const std::string& guard_path, Clock::time_point deadline) {
  Descriptor guard(::open(guard_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!guard.valid()) return make_error(errno_text("cannot open the instance lock " + guard_path, errno));
  while (::flock(guard.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return make_error(errno_text("cannot lock the instance lock " + guard_path, errno));
    }
    // The guard is held for a few calls only; one held longer is a start
    // that hangs, which is no answer either.
    if (Clock::now() >= deadline) return InstanceClaim{InstanceClaim::Outcome::silent, nullptr};
    std::this_thread::sleep_for(retry_pause);
  }
  auto asked = ask_owner(path, deadline);
  if (!asked) return std::move(asked).error();
  if (*asked) return InstanceClaim{**asked, nullptr};

  auto address = socket_address(path);
  if (!address) return std::move(address).error();
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return make_error(errno_text("cannot remove the dead instance socket " + path, errno));
  }
  Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return make_error(errno_text("cannot make a socket", errno));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    return make_error(errno_text("cannot make the instance socket " + path, errno));
  }
  // Only the user may ask; the folder is usually the user's alone already.
  ::chmod(path.c_str(), 0600);
  struct stat identity {};
  if (::listen(listener.get(), 8) != 0 || ::lstat(path.c_str(), &identity) != 0) {
    const int code = errno;
    ::unlink(path.c_str());
    return make_error(errno_text("cannot listen on the instance socket " + path, code));
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    const int code = errno;
    ::unlink(path.c_str());
    return make_error(errno_text("cannot make a pipe", code));
  }
  InstanceClaim claim;
  claim.lock = std::make_unique<SocketInstanceLock>(std::move(listener), path, guard_path, identity, Descriptor(wake[0]),
                                                    Descriptor(wake[1]));
  return claim;
}

}  // namespace

std::optional<InstanceKey> instance_key(std::string_view identifier, const Environment& environment,
                                        const std::optional<std::string>& profile_folder) {
  // The runtime folder is the user's own and goes with the session; a
  // relative one is ignored, as the base-directory rules say.
  if (auto runtime = environment("XDG_RUNTIME_DIR"); runtime && runtime->starts_with('/')) {
    return InstanceKey{std::string(identifier), *runtime};
  }
  if (profile_folder) return InstanceKey{std::string(identifier), *profile_folder};
  return std::nullopt;
}

Result<InstanceClaim> claim_instance(const InstanceKey& key, Clock::time_point deadline) {
  const std::string path = join_path(key.folder, key.identifier + ".sock");
  // The common cases, a running program or none ever, need no guard.
  auto asked = ask_owner(path, deadline);
  if (!asked) return std::move(asked).error();
  if (*asked) return InstanceClaim{**asked, nullptr};
  // The profile folder, when it holds the socket, is made here by the
  // program that is to use it anyway.
  if (auto made = make_folders(key.folder); !made) {
    return make_error("cannot make the folder of the instance socket: " + made.error().message + ": " + key.folder);
  }
  return take_over(path, join_path(key.folder, key.identifier + ".lock"), deadline);
}

}  // namespace corvanel::system
