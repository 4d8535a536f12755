// The Linux build's shell: the desktop's opener (xdg-open, or gio) and the
// file manager's D-Bus interface. Programs are started directly with the
// target as one argument, never through a command interpreter.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/hex.h"
#include "system/shell.h"

extern char** environ;

namespace corvanel::system {
namespace {

struct Exit {
  bool started = false;
  int spawn_error = 0;
  int status = -1;  // the exit status, -1 when the program did not exit normally
};

Exit run_program(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  Exit exit;
  exit.spawn_error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (exit.spawn_error != 0) return exit;
  exit.started = true;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return exit;
  }
  if (WIFEXITED(status)) exit.status = WEXITSTATUS(status);
  return exit;
}

ShellError exit_failure(const std::string& program, const Exit& exit) {
  if (!exit.started) return {ShellError::Kind::io, std::strerror(exit.spawn_error), exit.spawn_error};
  return {ShellError::Kind::exit_status, program, exit.status};
}

// A file URL whose every byte outside the unreserved set (and '/') is
// percent-encoded, so it can sit inside a quoted D-Bus argument as it is.
std::string file_url(const std::string& path) {
  std::string out = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex::upper_digits[c >> 4]);
      out.push_back(hex::upper_digits[c & 0x0F]);
    }
  }
  return out;
}

class LinuxShell final : public Shell {
 public:
  ShellResult<void> open(const std::string& target) override {
    // The openers read a leading dash as an option of theirs.
    if (target.empty() || target.front() == '-') return ShellError{ShellError::Kind::refused_target, target};
    const Exit xdg = run_program({"xdg-open", target});
    if (xdg.started && xdg.status == 0) return {};
    if (xdg.started) return exit_failure("xdg-open", xdg);
    const Exit gio = run_program({"gio", "open", target});
    if (gio.started && gio.status == 0) return {};
    return exit_failure("gio", gio);
  }

  ShellResult<void> open_with(const std::string& target, const std::string& program) override {
    if (program.empty()) return ShellError{ShellError::Kind::no_program};
    const Exit exit = run_program({program, target});
    if (exit.started && exit.status == 0) return {};
    return exit_failure(program, exit);
  }

  ShellResult<std::string> canonicalize(const std::string& path) override {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error) return ShellError{ShellError::Kind::io, error.message(), error.value()};
    return canonical.string();
  }

  ShellResult<void> show_in_folder(const std::string& folder, const std::string& item) override {
    const std::string items = "['" + file_url(item) + "']";
    const Exit shown = run_program({"gdbus", "call", "--session", "--timeout", "5", "--dest",
                                    "org.freedesktop.FileManager1", "--object-path", "/org/freedesktop/FileManager1",
                                    "--method", "org.freedesktop.FileManager1.ShowItems", items, "''"});
    if (shown.started && shown.status == 0) return {};
    // No file manager answers on the session bus: show the folder itself.
    return open(folder);
  }
};

}  // namespace

std::unique_ptr<Shell> make_system_shell() { return std::make_unique<LinuxShell>(); }

}  // namespace corvanel::system
