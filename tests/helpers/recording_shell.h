// A shell that records what it was asked to do and opens nothing: the
// opener's tests, unit and end-to-end, see its calls instead of a desktop.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/shell.h"

namespace corvanel::commands {

class RecordingShell final : public system::Shell {
 public:
  struct Call {
    std::string operation;  // "open", "open_with", "show_in_folder"
    std::string target;
    std::string extra;  // the program, or the item shown
    friend bool operator==(const Call&, const Call&) = default;
  };

  // canonicalize() answers from this table; other paths fail as missing.
  void set_canonical(const std::string& path, system::ShellResult<std::string> result) {
    std::lock_guard guard(mutex_);
    canonical_.insert_or_assign(path, std::move(result));
  }
  void fail_next(system::ShellError error) {
    std::lock_guard guard(mutex_);
    failure_ = std::move(error);
  }
  std::vector<Call> calls() const {
    std::lock_guard guard(mutex_);
    return calls_;
  }

  system::ShellResult<void> open(const std::string& target) override { return record({"open", target, {}}); }
  system::ShellResult<void> open_with(const std::string& target, const std::string& program) override {
    return record({"open_with", target, program});
  }
  system::ShellResult<std::string> canonicalize(const std::string& path) override {
    std::lock_guard guard(mutex_);
    const auto found = canonical_.find(path);
    if (found == canonical_.end()) return system::ShellError{system::ShellError::Kind::io, "No such file or directory", 2};
    return found->second;
  }
  system::ShellResult<void> show_in_folder(const std::string& folder, const std::string& item) override {
    return record({"show_in_folder", folder, item});
  }

 private:
  system::ShellResult<void> record(Call call) {
    std::lock_guard guard(mutex_);
    calls_.push_back(std::move(call));
    if (!failure_) return {};
    return *std::exchange(failure_, std::nullopt);
  }

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::map<std::string, system::ShellResult<std::string>> canonical_;
  std::optional<system::ShellError> failure_;
};

}  // namespace corvanel::commands
