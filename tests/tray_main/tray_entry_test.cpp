#include "tray_main/tray_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/sim_shell.h"
#include "support/log_capture.h"

namespace zavo::tray {
namespace {

using config::testing::logged;
using config::testing::mark_logged;
using config::testing::start_logging;

TEST(TrayArguments, AcceptsOnlyTheExactWordsAndOneOfThem) {
  struct Case {
    std::vector<std::string> arguments;
    Result<bool> expected;
  };
  const auto refused = [](std::string_view argument) -> Result<bool> {
    return fail("unsupported ZAVO tray argument: " + std::string(argument));
  };
  const std::vector<Case> cases = {
      {{}, true},
      {{"--open"}, true},
      {{"--background"}, false},
      {{"--Open"}, refused("--Open")},
      {{"-open"}, refused("-open")},
      {{"--open2"}, refused("--open2")},
      {{""}, refused("")},
      {{"--open", "--background"}, refused("--background")},
      {{"--open", "--open"}, refused("--open")},
      {{"--background", "x", "--never-looked-at"}, refused("x")},
      // What the command line could not convert shows as the replacement character.
      {{"--bad\xFF"}, refused("--bad\xEF\xBF\xBD")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_tray_args(c.arguments), c.expected)
        << (c.arguments.empty() ? "(none)" : c.arguments.back());
  }
}

TEST(TrayStartupFailure, LogsOnceShowsOneErrorBoxAndEndsWithOne) {
  start_logging();
  const std::string since = mark_logged();
  platform::sim::Machine machine;
  auto& shell = platform::sim::attach_shell(machine);

  EXPECT_EQ(fail_startup(machine.platform(), "unsupported ZAVO tray argument: --bogus"), 1);

  const auto errors = logged("tray", "startup", since);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].level, diagnostics::Level::Error);
  EXPECT_EQ(errors[0].message, "unsupported ZAVO tray argument: --bogus");
  const std::vector<platform::sim::MessageBoxCall> expected = {
      {0, "ZAVO could not start.\n\nunsupported ZAVO tray argument: --bogus", "ZAVO",
       platform::k_mb_iconerror}};
  EXPECT_EQ(shell.message_boxes(), expected);
}

}  // namespace
}  // namespace zavo::tray
