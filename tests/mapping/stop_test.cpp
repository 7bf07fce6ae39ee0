/*
 * Runs stop_mapping on a simulated machine and checks what it returns, how much virtual time it
 * takes and what it leaves behind. started() brings a session up and then clears the journal and
 * the recorded display calls, so what a test reads there comes from the stop. timed_stop()
 * overwrites elapsed on each call. Scripted failures of renderers, windows and device creation go
 * in before started(), while display changes are made to fail only after it.
 */
#include "mapping/stop.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/log_capture.h"
#include "support/session_fixture.h"

namespace zavo::mapping {
namespace {

using namespace std::chrono_literals;
using namespace fakes;

// gtest builds a new fixture for each test, so the bench starts afresh. Cases looped over inside
// one test share a bench, and a case must undo whatever would disturb the next one.
class StopTest : public testing::Test, public SessionBench {
 protected:
  void SetUp() override { config::testing::start_logging(); }

  // A failed start is recorded with EXPECT, because ASSERT can't be used in a function that
  // returns a value. The caller then gets a default-constructed session and the test runs on.
  MappingSession started(std::vector<MappingGroupRequest> plan) {
    auto session = start(std::move(plan));
    EXPECT_TRUE(session) << session.error().display();
    journal.clear();
    displays.clear_calls();
    return session ? std::move(*session) : MappingSession{};
  }
  // Stops and measures the virtual time it took.
  Status<MappingError> timed_stop(MappingSession& session) {
    const auto from = machine.clock().now();
    auto stopped = stop_mapping(session);
    elapsed = machine.clock().now() - from;
    return stopped;
  }
  platform::Duration elapsed{};
};

TEST_F(StopTest, SecondStopReturnsAtOnce) {
  auto session = started({stream_group(0)});
  ASSERT_TRUE(timed_stop(session));
  // Drops the first stop's calls; otherwise the emptiness check below would see them.
  displays.clear_calls();
  ASSERT_TRUE(timed_stop(session));
  EXPECT_EQ(elapsed, 0ns);
  EXPECT_TRUE(displays.calls().empty());
}

TEST_F(StopTest, StreamOnlySessionClosesDeviceWaitsRestoresAndFreesTheGate) {
  auto session = started({stream_group(0), stream_group(1)});
  ASSERT_TRUE(timed_stop(session));
  EXPECT_EQ(elapsed, 1500ms);
  EXPECT_FALSE(displays.device_exists());
  EXPECT_FALSE(gate_exists());
  // Stream groups add nothing to the journal during a stop, whereas mirror groups write the
  // renderer and windows lines that later tests look for.
  EXPECT_TRUE(journal.entries().empty());
  EXPECT_TRUE(session.already_stopped());
  // The device goes first, the restore reads after the removal wait.
  const auto calls = displays.calls();
  // Must be an ASSERT: front() on an empty list is undefined.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().call, "SwDeviceClose");
  const auto after = sim::take_snapshot(machine);
  EXPECT_TRUE(std::none_of(after.outputs.begin(), after.outputs.end(),
                           [](const sim::OutputState& o) { return o.is_virtual; }));
}

TEST_F(StopTest, DisplaysThatNeverGoAreReportedAtTheDeadline) {
  struct Case {
    std::uint32_t groups;
    platform::Duration wait;
  } cases[] = {{1, 15s}, {9, 17s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    sim::DeviceCreationScript creation;
    // With no poll count the virtual outputs never leave, so the stop waits until its limit. This
    // has to be set before started(), which creates the device.
    creation.removal_after_polls = std::nullopt;
    displays.set_device_creation(creation);
    std::vector<MappingGroupRequest> plan;
    for (std::uint32_t id = 0; id < c.groups; ++id) plan.push_back(stream_group(id));
    auto session = started(plan);
    auto stopped = timed_stop(session);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().display(),
              "stop: remove: virtual sources stayed active after the device handle closed");
    EXPECT_EQ(elapsed, c.wait + 1500ms) << "the restore still ran, and succeeded";
    EXPECT_FALSE(gate_exists());
    // Clear the stuck displays for the next case.
    std::erase_if(displays.outputs(), [](const sim::SimOutput& o) { return o.is_virtual; });
  }
}

TEST_F(StopTest, FailedRestorePausesOnceAndStillReconciles) {
  sim::DeviceCreationScript creation;
  // Creating the device also moves a physical display by 300 in y, which gives the stop a changed
  // layout to put back.
  creation.physical_shift = platform::Point32{0, 300};
  displays.set_device_creation(creation);
  auto session = started({mirror_group(1, target(0))});
  // Armed only after the start, whose own display changes have to succeed.
  sim::fail_display_changes(machine, -1);
  auto stopped = timed_stop(session);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().stage, k_stage_stop);
  // rfind with position 0 can match only at the very beginning, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(stopped.error().message.rfind("topology-restore: ", 0), 0u) << stopped.error().message;
  // A single pause, half of the 1500ms seen when the restore succeeds.
  EXPECT_EQ(elapsed, 750ms);
  const auto journaled = journal.entries();
  EXPECT_NE(std::find(journaled.begin(), journaled.end(), "windows 1 reconcile on " + target(0)),
            journaled.end());
  EXPECT_FALSE(gate_exists());
}

TEST_F(StopTest, WindowPassFailures) {
  struct Case {
    std::optional<std::string> restore;
    std::optional<std::string> reconcile;
    std::string error;  // empty: success
  } cases[] = {
      {"moved", std::nullopt, ""},
      {std::nullopt, "gone", "stop: group 1 windows-reconcile: gone"},
      {"moved", "gone", "stop: group 1 windows-restore: moved; group 1 windows-reconcile: gone"},
  };
  for (const auto& c : cases) {
    // Replaces group 1's whole script, so no failure carries over from the previous row. Group 2
    // keeps its defaults, which is why no error names it.
    windows.scripts[1] = {{}, std::nullopt, c.restore, c.reconcile};
    auto session = started({mirror_group(1, target(0)), mirror_group(2, target(1))});
    auto stopped = timed_stop(session);
    EXPECT_EQ(stopped ? std::string() : stopped.error().display(), c.error);
  }
}

TEST_F(StopTest, RenderersAreAllSignalledThenStoppedLastGroupFirst) {
  renderers.scripts[1].stop_failure = "exit report lost";
  // This text is scripted, not measured; the delay itself comes from stop_takes.
  renderers.scripts[2].stop_failure = "renderer needed more than 2 seconds to stop";
  renderers.scripts[2].stop_takes = 3s;
  auto session = started({mirror_group(1, target(0)), mirror_group(2, target(1))});
  auto stopped = timed_stop(session);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().display(),
            "stop: group 2 renderer-stop: renderer needed more than 2 seconds to stop; group 1 "
            "renderer-stop: exit report lost");
  const auto journaled = journal.entries();
  // Guards the begin() + 4 below.
  ASSERT_GE(journaled.size(), 4u);
  // Both signals precede the first stop, so renderer 1 already has its signal while the 3s for
  // renderer 2 pass.
  EXPECT_EQ(std::vector<std::string>(journaled.begin(), journaled.begin() + 4),
            (std::vector<std::string>{"renderer 2 signal", "renderer 1 signal", "renderer 2 stop",
                                      "renderer 1 stop"}));
  EXPECT_EQ(journaled.back(), "windows 2 release");
  EXPECT_EQ(elapsed, 3s + 1500ms) << "the slow renderer is waited for all the same";
}

TEST_F(StopTest, DroppedSessionStopsAndLogsItsFailure) {
  renderers.scripts[1].stop_failure = "exit report lost";
  // Earlier tests in the same process may have logged here too, so only the increase is checked.
  const auto logged_before = config::testing::logged("mapping", "stop").size();
  {
    auto session = started({mirror_group(1, target(0))});
    // At the closing brace both objects are destroyed. Had the moved-from one stopped as well, the
    // count below could exceed one.
    MappingSession moved = std::move(session);  // the moved-from one has nothing to stop
  }
  EXPECT_FALSE(gate_exists());
  EXPECT_FALSE(displays.device_exists());
  const auto records = config::testing::logged("mapping", "stop");
  ASSERT_EQ(records.size(), logged_before + 1);
  EXPECT_EQ(records.back().level, diagnostics::Level::Error);
  // A destructor can't return an error, so the log gets the text that stop_mapping would have
  // returned.
  EXPECT_EQ(records.back().message, "stop: group 1 renderer-stop: exit report lost");
}

}  // namespace
}  // namespace zavo::mapping
