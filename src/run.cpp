/*
 * Fills StartupSteps with the program's real parts and passes them to run_startup, which calls
 * them and whose result is the exit status. The lambdas only describe the work: no key is drawn,
 * thread started or window platform made until run_startup asks for it. The identifier given to
 * the claim and to the updater comes from the built context, so both work on the same profile.
 */
#include "run.h"

#include "bridge/invoke_key.h"
#include "commands/app_command_handler.h"
#include "commands/opener/opener_plugin.h"
#include "instance_handover.h"
#include "startup.h"
#include "system/environment.h"
#include "system/shell.h"
#include "system/task_pool.h"
#include "update/update_settings.h"
#include "window/platform_factory.h"
#include "window/user_data_folder.h"

namespace corvanel {

int run() {
  StartupSteps steps;
  steps.make_invoke_key = []() -> Result<std::string> {
    auto key = bridge::InvokeKey::generate();
    if (!key) return std::move(key).error();
    return key->text();
  };
  steps.configure_builder = [](HostBuilder& builder) {
    // The pool lives as long as the plugin that hands it work.
    auto pool = std::make_shared<system::TaskPool>();
    // The task lambda holds a shared pointer to the pool, which is what keeps the pool alive after
    // this step returns.
    builder.register_plugin(std::make_unique<commands::OpenerPlugin>(
        system::make_system_shell(), [pool](std::function<void()> task) { pool->spawn(std::move(task)); }));
    builder.set_command_handler(commands::AppCommandHandler{});
  };
  steps.build_context = [] { return build_builtin_context(); };
  steps.claim_instance = [](std::string_view identifier) { return claim_program_instance(identifier); };
  steps.make_platform = [] { return window::make_default_platform(); };
  steps.start_updates = [](std::string_view identifier) -> std::unique_ptr<update::Updates> {
    auto profile = window::default_user_data_folder(identifier, system::process_environment());
    // Without a profile folder the program still starts, just with no updater.
    if (!profile) return nullptr;
    return update::start_executable_updates(*profile);
  };
  return run_startup(steps);
}

}  // namespace corvanel
