/*
 * Checks how the tray program reads its command line, reports a failed start and chooses between
 * handing over to a running host and running the UI itself. The tests run against a simulated
 * machine, so message boxes, foreign windows and posts are read back as data. TrayStart drives the
 * whole of tray_main with a lambda in place of the UI run. Log checks take a mark first and read
 * the records made since then, so what earlier tests logged does not count.
 */
#include "tray_main/tray_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_window_manager.h"
#include "support/log_capture.h"
#include "win32_flyout/tray_host.h"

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
  // The stated return type turns what fail gives into a Result<bool>, so refusals and plain
  // answers fit the same `expected` field.
  const auto refused = [](std::string_view argument) -> Result<bool> {
    return fail("unsupported ZAVO tray argument: " + std::string(argument));
  };
  // The value is whether to open the window: no argument means open. With several arguments the
  // error names the first one that cannot be taken, so {"--background", "x", "--never-looked-at"}
  // is refused for "x", and a second valid word is refused even when it repeats the first.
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
    // back() on an empty vector is undefined, hence the separate text for the case without
    // arguments.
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
  // ASSERT rather than EXPECT, since errors[0] below would read past the end of an empty list.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].level, diagnostics::Level::Error);
  EXPECT_EQ(errors[0].message, "unsupported ZAVO tray argument: --bogus");
  const std::vector<platform::sim::MessageBoxCall> expected = {
      {0, "ZAVO could not start.\n\nunsupported ZAVO tray argument: --bogus", "ZAVO",
       platform::k_mb_iconerror}};
  EXPECT_EQ(shell.message_boxes(), expected);
}

// The whole start on a sim machine, with the UI run standing in for the shell's.
struct TrayStart {
  // The members below are already initialized here, so the shell and window manager are attached
  // before the mark is taken.
  TrayStart() {
    start_logging();
    since = mark_logged();
  }
  int run(std::vector<std::string> arguments) {
    // The lambda notes whether the lock was held on entry and which open flag arrived, then
    // succeeds or fails as ui_error says. An empty `runs` therefore proves that the start ended
    // before the UI.
    return tray_main(machine.platform(), {std::move(arguments), std::nullopt},
                     [this](platform::NamedMutexGuard lock, bool open) -> Status<> {
                       runs.push_back({lock.held(), open});
                       if (ui_error.empty()) return {};
                       return fail(ui_error);
                     });
  }
  // Must stay above the two references: members are initialized in declaration order, and both
  // attach to this machine.
  platform::sim::Machine machine;
  platform::sim::SimShell& shell = platform::sim::attach_shell(machine);
  platform::sim::SimWindowManager& windows = platform::sim::attach_window_manager(machine);
  std::string since;
  std::vector<std::pair<bool, bool>> runs;  // lock held, open
  std::string ui_error;
};

TEST(TrayMain, AFailedStartIsRecordedAfterTheStartAndShownOnce) {
  TrayStart start;
  EXPECT_EQ(start.run({"--bogus"}), 1);
  EXPECT_EQ(logged("tray", "process-start", start.since).size(), 1u);
  const auto errors = logged("tray", "startup", start.since);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "unsupported ZAVO tray argument: --bogus");
  ASSERT_EQ(start.shell.message_boxes().size(), 1u);
  EXPECT_EQ(start.shell.message_boxes()[0].text,
            "ZAVO could not start.\n\nunsupported ZAVO tray argument: --bogus");
  EXPECT_TRUE(start.runs.empty());
}

TEST(TrayMain, ARunningHostTakesTheRequestAndNothingElseStarts) {
  TrayStart start;
  platform::sim::SimForeignWindow host;
  // The start finds a running host by this window class name.
  host.class_name = u"ZavoTrayHostWindow";
  const auto window = start.windows.add_foreign_window(host);
  EXPECT_EQ(start.run({"--open"}), 0);
  EXPECT_EQ(start.windows.foreign_posts(window).size(), 1u);
  EXPECT_TRUE(start.runs.empty());
  EXPECT_TRUE(start.windows.windows().empty());
  EXPECT_TRUE(start.shell.message_boxes().empty());
  EXPECT_TRUE(logged("tray", "startup", start.since).empty());
}

TEST(TrayMain, TheHostRunsTheUiWithTheLockAndItsErrorFailsTheStart) {
  TrayStart start;
  EXPECT_EQ(start.run({"--background"}), 0);
  start.ui_error = "the window could not be made";
  // Second run on the same machine: the lock is held again, and no argument gives open = true,
  // hence {true, true}. The one message box belongs to this run, as the first succeeded.
  EXPECT_EQ(start.run({}), 1);
  const std::vector<std::pair<bool, bool>> runs = {{true, false}, {true, true}};
  EXPECT_EQ(start.runs, runs);
  ASSERT_EQ(start.shell.message_boxes().size(), 1u);
  EXPECT_EQ(start.shell.message_boxes()[0].text,
            "ZAVO could not start.\n\nthe window could not be made");
}

}  // namespace
}  // namespace zavo::tray
