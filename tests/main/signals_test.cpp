// `zavo shutdown` and the reload word of the config commands, with and without a listener
// process holding the tray's event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/zavo_process.h"

namespace zavo::cli_test {
namespace {

// Both names are spelled out here as literals, so a change of either name in the program shows up
// as a failed test.
const std::string k_shutdown_event = "Local\\ZAVOShutdown-v1";
const std::string k_reload_event = "Local\\ZAVOConfigReload-v1";

// One command line, run twice in the same sandbox: first with nobody holding `event`, then while a
// listener holds it. The two texts are the exact standard output expected from each run.
struct SignalCase {
  std::vector<std::string> arguments;
  std::string event;
  std::string without_listener;
  std::string with_listener;
};

TEST(Signals, EachSignalReachesAListeningProcess) {
  // The store keeps its revision between the two runs of a row. Reset and clear-target store a
  // change each time, so they print revision 2 and then 3, while activating the already active
  // default prints 1 both times.
  const SignalCase cases[] = {
      {{"shutdown"}, k_shutdown_event, "shutdown=not-running\n", "shutdown=signaled\n"},
      {{"config", "reload"}, k_reload_event, "reload=not-running\n", "reload=signaled\n"},
      {{"config", "activate", "default"},
       k_reload_event,
       "active=default revision=1 reload=not-running\n",
       "active=default revision=1 reload=signaled\n"},
      {{"config", "reset"},
       k_reload_event,
       "reset=default revision=2 reload=not-running\n",
       "reset=default revision=3 reload=signaled\n"},
      {{"config", "clear-target"},
       k_reload_event,
       "saved=default revision=2 reload=not-running\n",
       "saved=default revision=3 reload=signaled\n"},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.with_listener);
    // A new sandbox for each row makes the revision numbers start afresh, so the rows do not
    // depend on their order.
    Sandbox sandbox;
    const Outcome alone = sandbox.run(c.arguments);
    EXPECT_EQ(alone.exit_code, 0) << alone.err;
    EXPECT_EQ(alone.out, c.without_listener);

    auto listener = sandbox.start(ZAVO_LISTENER, {c.event});
    // The listener must report that it is ready before the second run starts. Without this wait
    // the command could look for the event too early and print not-running.
    ASSERT_TRUE(listener->wait_for_output("ready\n")) << listener->finish().out;
    const Outcome heard = sandbox.run(c.arguments);
    EXPECT_EQ(heard.exit_code, 0) << heard.err;
    EXPECT_EQ(heard.out, c.with_listener);
    const Outcome listened = listener->finish();
    EXPECT_EQ(listened.out, "ready\nsignaled\n");
    EXPECT_EQ(listened.exit_code, 0);
  }
}

// Commands that do not change the active configuration leave a listening tray alone.
TEST(Signals, OtherCommandsDoNotSignal) {
  // The commands share this sandbox and their order matters: export writes the copy.json that
  // import reads, and import creates the `third` that delete then removes.
  Sandbox sandbox;
  auto listener = sandbox.start(ZAVO_LISTENER, {k_reload_event});
  ASSERT_TRUE(listener->wait_for_output("ready\n"));
  const std::string file = sandbox.path("copy.json");
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"config", "save", "other"},
                                             {"config", "export", "default", file},
                                             {"config", "import", "third", file},
                                             {"config", "delete", "third"},
                                             {"config", "show"},
                                             {"config", "list"},
                                             {"config", "path"},
                                             {"shutdown"}}) {
    const Outcome outcome = sandbox.run(arguments);
    EXPECT_EQ(outcome.exit_code, 0) << arguments[1] << ": " << outcome.err;
    // Shutdown is in the list too: it raises a different event, so its output must not hold the
    // reload word either.
    EXPECT_EQ(outcome.out.find("reload="), std::string::npos) << outcome.out;
  }
  // Only now is the event set, by the one command that raises it.
  EXPECT_EQ(sandbox.run({"config", "reload"}).out, "reload=signaled\n");
  const Outcome listened = listener->finish();
  EXPECT_EQ(listened.out, "ready\nsignaled\n");
}

}  // namespace
}  // namespace zavo::cli_test
