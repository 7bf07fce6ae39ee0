// Usage errors in process: the run ends with exit code 2 and the usage text alone, whichever
// command read the arguments that did not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/cli.h"
#include "platform/sim/machine.h"

namespace zavo::cli {
namespace {

TEST(Usage, EveryCommandEndsWithTheUsageTextAndExitCodeTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"list", "extra"},
      {"plan", "run", "p.json", "--hold-ms", "5", "--hold-ms", "5"},
      {"map", "--target", "A", "--target", "A"},
      {"config"},
      {"config", "bogus"},
      {"config", "path", "extra"},
      {"config", "show", "a", "b"},
      {"config", "save", "a", "b"},
      {"config", "import", "a", "f.json", "--force"},
      {"config", "export", "a", "f.json", "--force", "--force"},
  };
  // The run starts the process's one log writer, so every case runs on this one machine.
  static auto* machine = new platform::sim::Machine;
  machine->set_variable("LOCALAPPDATA", "C:\\Users\\tester\\AppData\\Local");
  auto& environment = machine->main_process().environment();
  const Console console{machine->platform(), environment};
  std::string usage;
  for (const auto& arguments : cases) {
    std::string shown;
    for (const auto& a : arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    environment.clear_output();

    EXPECT_EQ(run_program(console, {arguments, std::nullopt}), 2);
    EXPECT_EQ(environment.standard_output(), "");
    if (usage.empty()) usage = environment.standard_error();
    EXPECT_EQ(environment.standard_error(), usage);
  }
  EXPECT_EQ(usage.rfind("usage:\n  zavo --version\n", 0), 0u) << usage;
}

}  // namespace
}  // namespace zavo::cli
