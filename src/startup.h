// The start-up sequence with its steps passed in, so that every failure path
// can be exercised; run() passes the real ones.
#pragma once

#include <functional>
#include <memory>

#include "builtin_context.h"
#include "host_builder.h"
#include "system/single_instance.h"
#include "update/updates.h"
#include "window/platform.h"

namespace corvanel {

struct StartupSteps {
  HostBuilder::InvokeKeySource make_invoke_key;
  // Installs the application's plugins and command handler.
  std::function<void(HostBuilder&)> configure_builder;
  // Runs on the context thread.
  std::function<Result<BuiltinContext>()> build_context;
  // Claims the one instance of the identifier (the built-in configuration's)
  // before any window or the profile is touched: a later start hands over
  // to the running program and ends there. Empty: no claim.
  std::function<Result<system::InstanceClaim>(std::string_view identifier)> claim_instance;
  std::function<Result<std::unique_ptr<window::Platform>>()> make_platform;
  // Starts the updater for the identifier's profile, just before the event
  // loop: it looks at the feed on a thread of its own, a while later, so
  // that it never holds up the main window. Finished once the loop has
  // ended (the main window closed), when a verified update starts to
  // install. Empty, or null from it: no updater.
  std::function<std::unique_ptr<update::Updates>(std::string_view identifier)> start_updates;
};

inline constexpr const char* context_thread_name = "generated context creation";
inline constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;

// Returns the process exit status; failures are reported on standard error.
int run_startup(const StartupSteps& steps);

}  // namespace corvanel
