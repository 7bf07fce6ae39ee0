// A tray that holds its event but cannot be signalled: the command fails, prints nothing, and
// the change it made to the store stays. Run in process on the simulated machine, where the
// calls can be made to fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/commands.h"
#include "platform/kernel_objects.h"
#include "platform/sim/machine.h"

namespace zavo::cli {
namespace {

class SignalFaults : public ::testing::Test {
 protected:
  SignalFaults() { machine.set_variable("LOCALAPPDATA", "C:\\Users\\tester\\AppData\\Local"); }

  CommandResult config(std::vector<std::string> arguments) {
    return run_config_command(console, Arguments(arguments));
  }
  std::string output() { return machine.main_process().environment().standard_output(); }

  // Another process of the machine holds the event, as a running tray does.
  void listen(const char* name) {
    auto created = tray.platform().kernel->create_event(name, false, false);
    ASSERT_TRUE(created);
    event = std::move(created->object);
  }

  platform::sim::Machine machine;
  platform::sim::VirtualProcess& tray = machine.start_process();
  Console console{machine.platform(), *machine.platform().environment};
  std::unique_ptr<platform::NamedEvent> event;
};

TEST_F(SignalFaults, AReloadThatCannotBeSignalledFailsAfterTheChange) {
  listen("Local\\ZAVOConfigReload-v1");
  machine.faults().fail(platform::sim::k_kernel_open_event, 1, 5);
  auto reset = config({"reset"});
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().debug(),
            "\"OpenEventW(config reload) failed: Access is denied. (0x80070005)\"");
  EXPECT_EQ(output(), "");

  machine.faults().fail(platform::sim::k_kernel_event_set, 1, 6);
  auto activate = config({"activate", "default"});
  ASSERT_FALSE(activate);
  EXPECT_EQ(activate.error().display(),
            "SetEvent(config reload) failed: The handle is invalid. (0x80070006)");
  EXPECT_EQ(output(), "");

  // The reset was saved all the same, and the tray hears the next signal.
  ASSERT_TRUE(config({"reset"}));
  EXPECT_EQ(output(), "reset=default revision=3 reload=signaled\n");
}

TEST_F(SignalFaults, AShutdownThatCannotBeSignalledFails) {
  listen("Local\\ZAVOShutdown-v1");
  machine.faults().fail(platform::sim::k_kernel_open_event, 1, 5);
  auto shutdown = run_shutdown(console);
  ASSERT_FALSE(shutdown);
  EXPECT_EQ(shutdown.error().debug(),
            "\"OpenEventW(shutdown) failed: Access is denied. (0x80070005)\"");
  EXPECT_EQ(output(), "");
  ASSERT_TRUE(run_shutdown(console));
  EXPECT_EQ(output(), "shutdown=signaled\n");
}

}  // namespace
}  // namespace zavo::cli
