/*
 * Takes the program from nothing to a finished event loop, one step at a time: builder, context,
 * instance claim, platform, host, updater, loop. A step that fails is reported and ends the
 * sequence with exit_status_failure, so later steps can rely on what earlier ones made. The
 * builder and the context move into the Host, and from then on the configuration is read through
 * it.
 */
#include "startup.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "fatal_error.h"
#include "host.h"
#include "instance_handover.h"
#include "system/thread.h"

namespace corvanel {
namespace {

// Builds the context on its own thread with a large stack, since the context
// is one large value built from constants.
std::optional<BuiltinContext> build_context_on_thread(const StartupSteps& steps, bool& thread_failed) {
  std::optional<BuiltinContext> context;
  // Capturing by reference works because the thread is joined before these locals go.
  auto joined = system::run_on_thread_and_join(context_thread_name, context_thread_stack_size, [&] {
    // Caught on this thread, so that a throwing step ends as a reported failure with an empty
    // context.
    try {
      auto built = steps.build_context();
      if (!built) {
        report_fatal_error(context_thread_name, built.error().message);
        return;
      }
      context.emplace(std::move(*built));
    } catch (const std::exception& error) {
      report_fatal_error(context_thread_name, std::string("uncaught exception: ") + error.what());
    }
  });
  if (!joined) {
    report_fatal_error("main", "unable to create thread with 8MiB stack: " + joined.error().message);
    // Tells the caller that the failure was reported already; an empty context alone means that
    // the building failed.
    thread_failed = true;
  }
  return context;
}

}  // namespace

int run_startup(const StartupSteps& steps) {
  auto builder = HostBuilder::create(steps.make_invoke_key);
  if (!builder) {
    report_fatal_error("main", builder.error().message);
    return exit_status_failure;
  }
  if (steps.configure_builder) steps.configure_builder(*builder);

  bool thread_failed = false;
  auto context = build_context_on_thread(steps, thread_failed);
  if (thread_failed) return exit_status_failure;
  if (!context) {
    std::fputs("the generated Context failed during its creation\n", stderr);
    return exit_status_failure;
  }

  std::unique_ptr<system::InstanceLock> instance;
  if (steps.claim_instance) {
    auto claim = steps.claim_instance(context->config.app_id);
    // A later start leaves here, before any platform is made. Past this line the claim is known to
    // hold a value, so its lock can be taken.
    if (auto status = status_of_later_start(claim)) return *status;
    instance = std::move(claim->lock);
  }

  auto platform = steps.make_platform();
  if (!platform) {
    report_fatal_error("main", "error while running the application: " + platform.error().message);
    return exit_status_failure;
  }
  Host host(std::move(*builder), std::move(*context), **platform);
  // Declared after the host, so that serving stops before the host goes.
  auto serving = std::move(instance);
  if (serving) serve_handovers(*serving, host);
  std::unique_ptr<update::Updates> updates;
  if (steps.start_updates) updates = steps.start_updates(host.context().config.app_id);
  auto status = host.run();
  // Comes before the status is looked at, so the updater is finished after a failed loop too.
  if (updates) updates->finish();
  if (!status) {
    report_fatal_error("main", "error while running the application: " + status.error().message);
    return exit_status_failure;
  }
  return *status;
}

}  // namespace corvanel
