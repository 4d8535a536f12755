#include "run.h"

#include "startup.h"
#include "window/platform_factory.h"

namespace corvanel {

int run() {
  StartupSteps steps;
  steps.make_invoke_key = [] { return Result<std::string>(make_error("invoke key source not wired")); };
  steps.configure_builder = [](HostBuilder&) {};
  steps.build_context = [] { return build_builtin_context(); };
  steps.make_platform = [] { return window::make_default_platform(); };
  return run_startup(steps);
}

}  // namespace corvanel
