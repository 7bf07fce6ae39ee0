// `zavo ui` when no tray runs: this process becomes the host and runs the tray UI it was given,
// or fails where the build has none.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/signals.h"
#include "main/cli.h"
#include "platform/sim/machine.h"
#include "win32_flyout/tray_host.h"

namespace zavo::cli {
namespace {

TEST(UiCommand, TheHostRunsTheTrayUiWithTheLockAndItsErrorIsTheCommands) {
  platform::sim::Machine machine;
  Console console{machine.platform(), *machine.platform().environment};
  const platform::ProgramArguments ui{{"ui"}, std::nullopt};

  auto without = run_cli(console, ui);
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().debug(),
            "LaunchError(\"this build has no quick-access window (it was built without Qt)\")");

  std::vector<std::pair<bool, bool>> runs;  // lock held, open
  std::string error = "the window could not be made";
  console.run_ui = [&](platform::NamedMutexGuard lock, bool open) -> Status<std::string> {
    runs.push_back({lock.held(), open});
    if (error.empty()) return {};
    return fail(error);
  };
  auto failed = run_cli(console, ui);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().debug(), "\"the window could not be made\"");
  // The run released the lock: the next one is the host again, and succeeds.
  error.clear();
  EXPECT_TRUE(run_cli(console, ui));
  EXPECT_EQ(runs, (std::vector<std::pair<bool, bool>>{{true, true}, {true, true}}));
  auto lock = config::claim_tray_host_lock(*machine.platform().kernel);
  ASSERT_TRUE(lock);
  EXPECT_TRUE(lock->has_value());
}

}  // namespace
}  // namespace zavo::cli
