// The fault tests' fixture: the real Host on a platform of its own (made as
// the shared one is, by the build's backend), so that the shared engine of
// the other tests stays untouched, with a page script that reports the
// event ticks each document hears.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend.h"
#include "bridge/plugin.h"
#include "host.h"

namespace corvanel::e2e {

// Calls "soak_ready" from every document of the local origin once it has
// loaded, with a handler slot for the "soak://tick" event; the page then
// reports the ticks it has heard through "soak_ticks", at once and at every
// 50th (a timer would be slowed down: the engine throttles pages that are
// not shown). A document whose address says close-after-ticks closes itself
// at that tick.
class ReadyScriptPlugin : public Plugin {
 public:
  std::string_view name() const override { return "soak"; }
  std::optional<std::string> page_script() const override;
  bool handle(bridge::Invoke&) override { return false; }
};

// A host with the welcome page in each window, on an engine of its own, with
// the application commands given. The user-data folder lives in a scratch
// folder for the test's time, where the system lets a test say so.
class HostFaultTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the platform and the host for windows of these labels and URLs.
  // On the test's thread, which then runs the host.
  void build(const std::vector<std::pair<std::string, std::string>>& windows, CommandHandler commands);

  std::filesystem::path scratch_;
  std::unique_ptr<backend::DataHomeRedirect> data_home_;
  std::unique_ptr<window::Platform> platform_;
  std::unique_ptr<Host> host_;
};

}  // namespace corvanel::e2e
