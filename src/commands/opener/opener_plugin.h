// The opener: pages open http, https, mailto and tel addresses with the
// desktop's default application, and show files in their folder. Each command
// runs as a task off the main thread and replies null on success.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/invoke.h"
#include "bridge/plugin.h"
#include "commands/access/access_list.h"
#include "system/shell.h"

namespace corvanel::commands {

// Runs one piece of work on the host's task pool.
using TaskRunner = std::function<void(std::function<void()>)>;

class OpenerPlugin final : public Plugin {
 public:
  OpenerPlugin(std::shared_ptr<system::Shell> shell, TaskRunner run_task);

  // The list whose "opener" scope decides which addresses may be opened. It
  // must outlive the plugin; until one is attached nothing opens.
  void use_access_list(const AccessList& list) override;

  std::string_view name() const override { return "opener"; }
  std::optional<std::string> page_script() const override;
  bool handle(bridge::Invoke& invoke) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
  TaskRunner run_task_;
};

}  // namespace corvanel::commands
