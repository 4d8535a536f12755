// The instance lock on Windows: a named mutex of the session, keyed by the
// identifier and the user's SID, owned by the first start's main thread; the
// system releases it when its owner dies, so a crash leaves nothing behind.
// The channel is a named pipe of the same key, open to that user alone: a
// pipe rather than a window message, so that the lock needs no window (it is
// taken before any window exists), the answer can be waited for with a
// deadline, and the protocol is the Linux build's, line for line.
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "system/error_text.h"
#include "system/single_instance.h"
#include "system/wide_text.h"

namespace corvanel::system {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD request_wait_ms = 1000;
constexpr DWORD answer_write_ms = 1000;
constexpr DWORD retry_pause_ms = 20;

DWORD milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<DWORD>(left);
}

std::string failure(std::string_view what, DWORD code) { return std::string(what) + ": " + os_error_text(code); }

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr; }

 private:
  HANDLE handle_;
};

// The user's SID as text ("S-1-5-21-..."), else the user's name: either
// tells one user from another.
std::wstring user_key() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    Handle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
      LPWSTR text = nullptr;
      if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        std::wstring sid(text);
        LocalFree(text);
        return sid;
      }
    }
  }
  wchar_t name[257];
  DWORD length = 257;
  if (GetUserNameW(name, &length)) return std::wstring(name);
  return L"unknown-user";
}

enum class Io { done, timed_out, failed };

// One overlapped read or write, waited for until the time is up; a timed-out
// one is cancelled before its buffer goes.
Io overlapped_io(HANDLE handle, bool write, void* buffer, DWORD size, DWORD timeout_ms, DWORD& transferred) {
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) return Io::failed;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  transferred = 0;
  const BOOL started = write ? WriteFile(handle, buffer, size, nullptr, &overlapped)
                             : ReadFile(handle, buffer, size, nullptr, &overlapped);
  if (!started && GetLastError() != ERROR_IO_PENDING) return Io::failed;
  if (WaitForSingleObject(event.get(), timeout_ms) != WAIT_OBJECT_0) {
    CancelIoEx(handle, &overlapped);
    GetOverlappedResult(handle, &overlapped, &transferred, TRUE);
    return Io::timed_out;
  }
  return GetOverlappedResult(handle, &overlapped, &transferred, FALSE) ? Io::done : Io::failed;
}

// Reads one short line until the time is up; nullopt on time-out.
std::optional<std::string> read_line(HANDLE pipe, Clock::time_point deadline) {
  std::string line;
  while (line.empty() || line.back() != '\n') {
    char bytes[16];
    DWORD got = 0;
    const Io io = overlapped_io(pipe, false, bytes, sizeof(bytes), milliseconds_until(deadline), got);
    if (io == Io::timed_out) return std::nullopt;
    if (io == Io::failed || got == 0) break;
    line.append(bytes, got);
    if (line.size() > 64) break;
  }
  return line;
}

bool write_all(HANDLE pipe, std::string_view bytes, DWORD timeout_ms) {
  std::string copy(bytes);
  DWORD written = 0;
  return overlapped_io(pipe, true, copy.data(), static_cast<DWORD>(copy.size()), timeout_ms, written) == Io::done &&
         written == copy.size();
}

// The pipe's security: every right to the user, none to anyone else.
struct PipeSecurity {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  explicit PipeSecurity(const std::wstring& sid) {
    const std::wstring text = L"D:P(A;;GA;;;" + sid + L")";
    if (sid.starts_with(L"S-") &&
        ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
      attributes.lpSecurityDescriptor = descriptor;
    }
  }
  ~PipeSecurity() {
    if (descriptor != nullptr) LocalFree(descriptor);
  }
  PipeSecurity(const PipeSecurity&) = delete;
  PipeSecurity& operator=(const PipeSecurity&) = delete;
  SECURITY_ATTRIBUTES* get() { return attributes.lpSecurityDescriptor != nullptr ? &attributes : nullptr; }
};

HANDLE make_pipe_instance(const std::wstring& name, PipeSecurity& security, bool first) {
  return CreateNamedPipeW(name.c_str(),
                          PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, 64, 64, 0, security.get());
}

// A request being answered: the pipe instance lives until the answer is
// given or dropped.
struct Connection {
  Handle pipe;
};

class PipeInstanceLock final : public InstanceLock {
 public:
  PipeInstanceLock(Handle mutex, Handle pipe, std::wstring pipe_name, std::unique_ptr<PipeSecurity> security,
                   Handle stop)
      : mutex_(std::move(mutex)),
        pipe_(std::move(pipe)),
        pipe_name_(std::move(pipe_name)),
        security_(std::move(security)),
        stop_(std::move(stop)) {}

  // On the thread that claimed the lock, which owns the mutex.
  ~PipeInstanceLock() override {
    if (server_.joinable()) {
      SetEvent(stop_.get());
      server_.join();
    }
    pipe_ = Handle();
    ReleaseMutex(mutex_.get());
  }

  void serve(std::function<void(Answer)> on_request) override {
    server_ = std::thread([this, on_request = std::move(on_request)] { run_server(on_request); });
  }

 private:
  // Waits for a start to connect to the current instance; false when told
  // to stop.
  bool await_client() {
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    if (ConnectNamedPipe(pipe_.get(), &overlapped)) return true;
    const DWORD code = GetLastError();
    if (code == ERROR_PIPE_CONNECTED) return true;
    if (code != ERROR_IO_PENDING) return false;
    const HANDLE events[2] = {event.get(), stop_.get()};
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    DWORD ignored = 0;
    if (woken != WAIT_OBJECT_0) {
      CancelIoEx(pipe_.get(), &overlapped);
      GetOverlappedResult(pipe_.get(), &overlapped, &ignored, TRUE);
      return false;
    }
    return GetOverlappedResult(pipe_.get(), &overlapped, &ignored, FALSE) != 0;
  }

  void run_server(const std::function<void(Answer)>& on_request) {
    while (WaitForSingleObject(stop_.get(), 0) == WAIT_TIMEOUT) {
      const bool connected = await_client();
      if (WaitForSingleObject(stop_.get(), 0) != WAIT_TIMEOUT) return;
      auto connection = std::make_shared<Connection>();
      connection->pipe = std::move(pipe_);
      pipe_ = Handle(make_pipe_instance(pipe_name_, *security_, false));
      if (!pipe_.valid()) return;
      if (!connected) continue;
      const auto request =
          read_line(connection->pipe.get(), Clock::now() + std::chrono::milliseconds(request_wait_ms));
      if (!request || *request != show_request) continue;
      on_request([connection] { (void)write_all(connection->pipe.get(), shown_answer, answer_write_ms); });
    }
  }

  Handle mutex_;
  Handle pipe_;
  std::wstring pipe_name_;
  std::unique_ptr<PipeSecurity> security_;
  Handle stop_;
  std::thread server_;
};

Result<InstanceClaim> ask_owner(const std::wstring& pipe_name, Clock::time_point deadline) {
  Handle pipe;
  for (;;) {
    pipe = Handle(CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr));
    if (pipe.valid()) break;
    const DWORD code = GetLastError();
    if (Clock::now() >= deadline) return InstanceClaim{InstanceClaim::Outcome::silent, nullptr};
    if (code == ERROR_PIPE_BUSY) {
      WaitNamedPipeW(pipe_name.c_str(), std::min<DWORD>(milliseconds_until(deadline), 100));
    } else if (code == ERROR_FILE_NOT_FOUND) {
      // The owner has its mutex but not yet its pipe, or is between two
      // instances of it.
      Sleep(retry_pause_ms);
    } else {
      return make_error(failure("cannot reach the running program", code));
    }
  }
  // The running program may come to the front only with the leave of the
  // one in front, which this start, just launched by the user, is.
  ULONG owner = 0;
  if (GetNamedPipeServerProcessId(pipe.get(), &owner)) AllowSetForegroundWindow(owner);
  if (!write_all(pipe.get(), show_request, milliseconds_until(deadline))) {
    return InstanceClaim{Clock::now() >= deadline ? InstanceClaim::Outcome::silent : InstanceClaim::Outcome::closed,
                         nullptr};
  }
  const auto answer = read_line(pipe.get(), deadline);
  if (!answer) return InstanceClaim{InstanceClaim::Outcome::silent, nullptr};
  return InstanceClaim{*answer == shown_answer ? InstanceClaim::Outcome::answered : InstanceClaim::Outcome::closed,
                       nullptr};
}

}  // namespace

std::optional<InstanceKey> instance_key(std::string_view identifier, const Environment&,
                                        const std::optional<std::string>&) {
  return InstanceKey{std::string(identifier), {}};
}

Result<InstanceClaim> claim_instance(const InstanceKey& key, Clock::time_point deadline) {
  const std::wstring user = user_key();
  const std::wstring name = to_wide(key.identifier) + L"-" + user;
  Handle mutex(CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str()));
  if (!mutex.valid()) return make_error(failure("cannot make the instance mutex", GetLastError()));
  // Pipes are not per session as the mutex is: the session's number keeps
  // one session's starts from reaching another's program.
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  const std::wstring pipe_name = L"\\\\.\\pipe\\" + name + L"-" + std::to_wstring(session);

  const DWORD owned = WaitForSingleObject(mutex.get(), 0);
  if (owned == WAIT_TIMEOUT) return ask_owner(pipe_name, deadline);
  if (owned != WAIT_OBJECT_0 && owned != WAIT_ABANDONED) {
    return make_error(failure("cannot take the instance mutex", GetLastError()));
  }
  auto security = std::make_unique<PipeSecurity>(user);
  Handle pipe;
  for (;;) {
    pipe = Handle(make_pipe_instance(pipe_name, *security, true));
    if (pipe.valid()) break;
    const DWORD code = GetLastError();
    // A program that has just died may hold its pipe a moment longer than
    // its mutex.
    if (code != ERROR_ACCESS_DENIED || Clock::now() >= deadline) {
      ReleaseMutex(mutex.get());
      return make_error(failure("cannot make the instance pipe", code));
    }
    Sleep(retry_pause_ms);
  }
  Handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop.valid()) {
    const DWORD code = GetLastError();
    ReleaseMutex(mutex.get());
    return make_error(failure("cannot make an event", code));
  }
  InstanceClaim claim;
  claim.lock = std::make_unique<PipeInstanceLock>(std::move(mutex), std::move(pipe), pipe_name, std::move(security),
                                                  std::move(stop));
  return claim;
}

}  // namespace corvanel::system
