#include "engine_processes.h"

#include <dirent.h>

#include <optional>
#include <string>
#include <string_view>

#include "relay_protocol.h"
#include "system/files.h"

namespace corvanel::engine_relay {
namespace {

// A file of /proc as text; empty when the process has gone.
std::string proc_text(pid_t process, std::string_view name) {
  auto bytes = system::read_file("/proc/" + std::to_string(process) + "/" + std::string(name));
  if (!bytes) return {};
  return std::string(bytes->begin(), bytes->end());
}

// The parent of a process: the field after the command's closing
// parenthesis and the state in /proc/<pid>/stat (the command itself may
// hold spaces and parentheses, so the last ')' is where it ends).
std::optional<pid_t> parent_of(pid_t process) {
  const std::string stat = proc_text(process, "stat");
  const auto end_of_command = stat.rfind(')');
  if (end_of_command == std::string::npos || end_of_command + 4 >= stat.size()) return std::nullopt;
  const auto parent = leading_number(std::string_view(stat).substr(end_of_command + 4));
  if (!parent) return std::nullopt;
  return static_cast<pid_t>(*parent);
}

bool runs_as_renderer(pid_t process) {
  // Arguments are separated by NUL bytes, except where the zygote's
  // children rewrote their title into one line with spaces; the type is one
  // whole argument either way.
  const std::string arguments = proc_text(process, "cmdline");
  constexpr std::string_view type = "--type=renderer";
  for (auto at = arguments.find(type); at != std::string::npos; at = arguments.find(type, at + 1)) {
    const bool starts = at == 0 || arguments[at - 1] == '\0' || arguments[at - 1] == ' ';
    const std::size_t end = at + type.size();
    const bool ends = end == arguments.size() || arguments[end] == '\0' || arguments[end] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

std::vector<pid_t> all_processes() {
  std::vector<pid_t> processes;
  DIR* folder = opendir("/proc");
  if (folder == nullptr) return processes;
  while (dirent* entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    const auto number = leading_number(name);
    if (number && std::to_string(*number) == name) processes.push_back(static_cast<pid_t>(*number));
  }
  closedir(folder);
  return processes;
}

}  // namespace

bool is_browser_or_descendant(pid_t browser, pid_t process) {
  if (browser <= 1 || process <= 1) return false;
  // A chain of parents is short (browser, zygote, renderer); the bound only
  // keeps a process table that changes under us from looping.
  for (int depth = 0; depth < 64; ++depth) {
    if (process == browser) return true;
    const auto parent = parent_of(process);
    if (!parent || *parent <= 1) return false;
    process = *parent;
  }
  return false;
}

std::vector<pid_t> renderer_processes(pid_t browser) {
  std::vector<pid_t> renderers;
  for (pid_t process : all_processes()) {
    if (process != browser && is_browser_or_descendant(browser, process) && runs_as_renderer(process)) {
      renderers.push_back(process);
    }
  }
  return renderers;
}

}  // namespace corvanel::engine_relay
