/*
 * Finds processes by walking /proc and reading their stat and cmdline files. engine_processes_left
 * counts by process group and polls until none is left, while renderer_processes picks by command
 * line and then climbs the parent links. A process that ends between the listing and the read is
 * skipped.
 */
#include "engine_processes.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace corvanel::e2e {
namespace {

struct ProcessStat {
  char state = 0;
  long parent = 0;
  long group = 0;
};

// The fields after the process's name, which may itself hold spaces and
// parentheses.
bool read_stat(const std::filesystem::path& folder, ProcessStat& stat) {
  std::ifstream file(folder / "stat");
  std::string line;
  if (!std::getline(file, line)) return false;
  // Searches from the end: in "42 (a) b) S 1 40" the name is "a) b", and what follows the last
  // parenthesis gives state S, parent 1 and group 40.
  const auto end_of_name = line.rfind(')');
  if (end_of_name == std::string::npos) return false;
  std::istringstream fields(line.substr(end_of_name + 2));
  fields >> stat.state >> stat.parent >> stat.group;
  return true;
}

bool is_process_folder(const std::filesystem::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

int engine_processes_left(long group) {
  int left = 0;
  for (int attempt = 0; attempt < 200; ++attempt) {
    // Counted afresh in each round, so the result is what the last scan saw.
    left = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      ProcessStat stat;
      if (!is_process_folder(entry) || !read_stat(entry.path(), stat)) continue;
      if (stat.group == group && stat.state != 'Z' && stat.state != 'X') ++left;
    }
    if (left == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return left;
}

std::vector<pid_t> renderer_processes(pid_t engine) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    if (!is_process_folder(entry)) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
    std::ifstream command_line(entry.path() / "cmdline");
    const std::string arguments((std::istreambuf_iterator<char>(command_line)), std::istreambuf_iterator<char>());
    if (arguments.find("--type=renderer") == std::string::npos) continue;
    // Up the parents to the engine, or to the first process.
    for (pid_t at = pid; at > 1;) {
      ProcessStat stat;
      if (!read_stat("/proc/" + std::to_string(at), stat)) break;
      // Deeper descendants count too: with engine 10, process 30 whose parent is 20, itself a
      // child of 10, is found at the second step.
      if (stat.parent == engine) {
        found.push_back(pid);
        break;
      }
      at = static_cast<pid_t>(stat.parent);
    }
  }
  return found;
}

}  // namespace corvanel::e2e
