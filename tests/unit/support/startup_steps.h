// Start-up steps that all work, on the recording platform, for tests that
// break or replace one of them.
#pragma once

#include <memory>
#include <string>

#include "startup.h"
#include "window/fake/recording_platform.h"

namespace corvanel::test_support {

// created points at the platform once the sequence has made it, and stays
// null when it never does.
inline StartupSteps working_steps(window::RecordingPlatform*& created) {
  StartupSteps steps;
  steps.make_invoke_key = [] { return Result<std::string>(std::string(20, 'k')); };
  steps.build_context = [] { return build_builtin_context(); };
  steps.make_platform = [&created] {
    auto platform = std::make_unique<window::RecordingPlatform>();
    created = platform.get();
    return Result<std::unique_ptr<window::Platform>>(std::move(platform));
  };
  return steps;
}

}  // namespace corvanel::test_support
