// The Chromium browser process and the two pipes it is driven over: it reads
// NUL-terminated protocol messages on its fd 3 and writes them on its fd 4.
// No debugging port is opened, so no other local process can reach it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace corvanel::window::engine {

class ChromiumProcess {
 public:
  // Starts the executable with the arguments (without argv[0]) in a process
  // group of its own. Its standard output and error go to log_file, or
  // nowhere when that is empty.
  static Result<std::unique_ptr<ChromiumProcess>> start(const std::filesystem::path& executable,
                                                        const std::vector<std::string>& arguments,
                                                        const std::filesystem::path& log_file);
  ~ChromiumProcess();
  ChromiumProcess(const ChromiumProcess&) = delete;
  ChromiumProcess& operator=(const ChromiumProcess&) = delete;

  // Hands over our end of the browser's input (closing it ends the browser).
  int release_input() {
    int fd = to_browser_;
    to_browser_ = -1;
    return fd;
  }
  int from_browser_fd() const { return from_browser_; }
  pid_t pid() const { return pid_; }

  // Closes our end of the browser's input; the browser then exits by itself.
  void close_input();
  // Waits for the browser to end, killing its process group after the grace
  // period. Returns the wait status text: "" for a clean exit with status 0.
  std::string wait(std::chrono::milliseconds grace);
  bool ended() const { return reaped_; }

 private:
  ChromiumProcess() = default;

  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace corvanel::window::engine
