// The desktop's preference on Linux. The portal is asked through the session
// bus's own command-line tool, so that no bus library is linked for one
// setting; where it is missing, slow or silent, the GTK settings decide.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "system/desktop_theme.h"

extern char** environ;

namespace corvanel::system {
namespace {

// A portal that is started on demand may take its time; start-up does not
// wait for it.
constexpr std::chrono::milliseconds portal_limit{500};

// What a short-lived program prints, or nothing when it cannot be started,
// fails, or outlives the limit (it is then killed).
std::optional<std::string> program_output(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return std::nullopt;
  }

  std::string output;
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd ready{fds[0], POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      timed_out = polled == 0;
      break;
    }
    char buffer[256];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

std::optional<bool> from_portal(const Environment& environment) {
  if (!environment("DBUS_SESSION_BUS_ADDRESS")) return std::nullopt;
  const auto reply =
      program_output({"gdbus", "call", "--session", "--timeout", "1", "--dest", "org.freedesktop.portal.Desktop",
                      "--object-path", "/org/freedesktop/portal/desktop", "--method",
                      "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance", "color-scheme"},
                     portal_limit);
  return reply ? portal_prefers_dark(*reply) : std::nullopt;
}

std::optional<bool> from_gtk_settings_files(const Environment& environment) {
  std::string config_home;
  if (auto xdg = environment("XDG_CONFIG_HOME")) {
    config_home = *xdg;
  } else if (auto home = environment("HOME")) {
    config_home = *home + "/.config";
  } else {
    return std::nullopt;
  }
  for (const char* version : {"gtk-4.0", "gtk-3.0"}) {
    std::ifstream file(config_home + "/" + version + "/settings.ini");
    if (!file) continue;
    std::ostringstream text;
    text << file.rdbuf();
    if (auto dark = gtk_settings_prefer_dark(text.str())) return dark;
  }
  return std::nullopt;
}

}  // namespace

std::optional<bool> desktop_prefers_dark(const Environment& environment) {
  if (auto dark = from_portal(environment)) return dark;
  if (auto theme = environment("GTK_THEME")) return theme_name_is_dark(*theme);
  return from_gtk_settings_files(environment);
}

}  // namespace corvanel::system
