// The controller thread on the simulated machine: runs started, stopped and failed as the UI
// sees them, the streaming-host starts of a run, the desktop monitor's failures, reconnect
// retries, display discovery, shutdown and an idle controller.
#include "controller/controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "controller/discovery.h"
#include "controller_fixture.h"
#include "mapping/stop.h"
#include "support/log_capture.h"
#include "support/posix/thread_stats.h"
#include "support/session_fixture.h"

namespace zavo::controller {
namespace {

using namespace std::chrono_literals;
using namespace mapping::fakes;
using mapping::MappingGroupRequest;
using platform::RunRequest;
using platform::sim::ScriptedRun;
using namespace testing;

// Records how the loop drives recovery; never has anything due.
class RecordingRecovery final : public RunRecovery {
 public:
  void desktop_changed(ActiveRun*, const std::atomic<std::uint64_t>* live, DesktopState& last,
                       UiUpdateSink&) override {
    // Refreshes the caller's state and does nothing more, so the updates a test sees come from the
    // controller itself.
    last = read_desktop_state(live);
    ++changes;
  }
  void tick(ActiveRun&, const std::atomic<std::uint64_t>*, DesktopState, UiUpdateSink&) override {
    ++ticks;
  }
  std::optional<platform::Duration> next_deadline(ActiveRun&) override {
    ++deadlines;
    std::lock_guard<std::mutex> held(mutex);
    // Taking the value out gives the loop one timed wait. Left in place, it would return a
    // deadline on every iteration and the loop would keep waking.
    return std::exchange(due, std::nullopt);
  }
  void queue(ActiveRun&, std::uint32_t group_id, bool capture_allowed) override {
    std::lock_guard<std::mutex> held(mutex);
    queued.push_back(to_decimal(group_id) + (capture_allowed ? " allowed" : " refused"));
  }
  void publish_status(ActiveRun&, bool, UiUpdateSink&) override { ++published; }

  std::atomic<int> changes{0}, ticks{0}, deadlines{0}, published{0};
  std::optional<platform::Duration> due;  // handed out once
  // Guards due and queued, which the controller thread and the test both touch; the counters are
  // atomic instead.
  std::mutex mutex;
  std::vector<std::string> queued;
};

class ControllerTest : public ControllerBench {};

// Both hosts are made to answer 54348. Group 3 was given the family 54321-54342, so its answer
// falls into the family of group 5. For group 5 the port fits, and only the two equal answers draw
// the second warning.
TEST_F(ControllerTest, AHostPortOutsideItsFamilyOrSharedWithAnotherGroupIsWarnedOf) {
  // Both hosts say they were deployed at the second family's base.
  machine.programs().script(k_powershell, [this](const RunRequest& request) {
    // The stock script still runs, which keeps its journal entry; just the answer to a Start is
    // replaced.
    ScriptedRun run = script_run(request);
    if (request.arguments.at(8) == "Start")
      run.output.standard_output = "{\"ok\":true,\"port\":54348,\"pid\":7}";
    return Result<ScriptedRun, platform::Win32Error>(run);
  });
  start();
  request_start(client(), {stream_group(3), stream_group(5)});
  ASSERT_TRUE(wait_for("sunshine 3 54348") && wait_for("sunshine 5 54348"));
  EXPECT_EQ(logged_messages("controller", "sunshine-port"),
            (std::vector<std::string>{
                "group 3 reported Sunshine port 54348, outside its family 54321-54342, in the "
                "family of group 5",
                "groups 3 and 5 both reported Sunshine port 54348"}));
  EXPECT_EQ(settle().back(), "sunshine 5 54348") << "nothing else changes";
}

TEST_F(ControllerTest, StreamOnlyRunStartsItsHostsAndStops) {
  start();
  request_start(client(), {stream_group(3), stream_group(5)});
  // Host starts finish on the worker's thread, so the display list in settle() alone would not
  // prove that both ports have been reported.
  ASSERT_TRUE(wait_for("sunshine 3 54321") && wait_for("sunshine 5 54348"));
  // The ready reports wait in the channel while the start runs.
  EXPECT_EQ(settle(), (std::vector<std::string>{k_starting, k_running, "ready 3", "ready 5",
                                                "sunshine 3 54321", "sunshine 5 54348"}));
  EXPECT_EQ(count("sunshine Start"), 2u);
  EXPECT_EQ(logged_messages("controller", "plan").back(),
            "group 5 route=stream_only native=1920x1080@60/1 orientation=Deg0 "
            "topology_rotation=Deg0");

  // Only the growth from here counts, so any earlier StopAll does not blur the sum.
  const std::size_t stop_alls = count("sunshine StopAll");
  request_stop(client());
  EXPECT_EQ(settle(), (std::vector<std::string>{k_stopping, k_idle}));
  EXPECT_FALSE(gate_exists());
  shutdown_controller(std::move(*handle));
  handle.reset();
  EXPECT_GE(count("sunshine StopAll"), stop_alls + 2) << "the stop's and the shutdown's";
}

// The streaming hosts are told to stop before the session's own stop begins, so both run at
// once: the renderer's stop waits for the worker's StopAll and would time out if it came later.
TEST_F(ControllerTest, StopAllGoesOutBeforeTheSessionStops) {
  std::atomic<std::size_t> stop_alls_before{0};
  std::atomic<bool> seen_in_stop{false};
  // Holds the stop of renderer 1 until the journal shows a StopAll beyond the earlier count. The
  // limit is 10 s of real time, so a wrong order ends in a false flag and a failed expectation
  // rather than a hung test.
  renderers.scripts[1].during_stop = [&] {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (count("sunshine StopAll") > stop_alls_before) {
        seen_in_stop = true;
        return;
      }
      std::this_thread::sleep_for(5ms);
    }
  };
  start();
  request_start(client(), {stream_group(3), mirror_group(1, target(0))});
  ASSERT_TRUE(wait_for("sunshine 3 54321"));
  settle();
  // Taken right before the stop, because a StopAll sent earlier would satisfy the hook at once.
  stop_alls_before = count("sunshine StopAll");
  request_stop(client());
  EXPECT_EQ(settle(), (std::vector<std::string>{k_stopping, k_idle}));
  EXPECT_TRUE(seen_in_stop) << "the renderer stopped before the streaming hosts were told to";
}

TEST_F(ControllerTest, StartFailuresByReason) {
  // The gate held by another process.
  auto& other = machine.start_process();
  mapping::SessionServices other_services{&other.platform(), &renderers, &windows};
  auto running = mapping::start_mapping(other_services, {stream_group(9)}, reporter, cancel);
  ASSERT_TRUE(running);
  start();
  request_start(client(), {mirror_group(1, target(0))});
  ASSERT_TRUE(wait_for("Stopped: Couldn\u2019t start mapping 000"));
  const auto failed = statuses();
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[1].diagnostic, "session-gate: another ZAVO mapping session is already running");
  ASSERT_TRUE(mapping::stop_mapping(*running));

  // A stream-only group at position 415 has no port family left.
  std::vector<MappingGroupRequest> long_plan;
  // The family goes by position in the plan, 27 ports apart: position 0 starts at 54321 and
  // position 1 at 54348. Position 415 would start at 54321 + 415 * 27 = 65526 and end 21 higher at
  // 65547, past the last port 65535, while position 414 still fits with 65499-65520. The mirror
  // groups are there just to fill positions 0 to 414.
  for (std::uint32_t i = 0; i < 415; ++i) long_plan.push_back(mirror_group(1, target(0)));
  long_plan.push_back(stream_group(2));
  request_start(client(), long_plan);
  // A failed manual restart raises the attention digit and keeps its plan, so the Restart queued
  // right behind it has a plan to run and fails the same way. That makes two equal lines, which is
  // the count waited for.
  send_start(long_plan, StartReason::manual_restart());
  request_restart(client());
  ASSERT_TRUE(wait_for("Stopped: Manual restart failed 001", 2));
  auto lines = settle();
  EXPECT_EQ(lines, (std::vector<std::string>{"Stopped: Couldn\u2019t reserve streaming ports 000",
                                             "Stopped: Manual restart failed 001",
                                             "Stopped: Manual restart failed 001"}))
      << "the restart took the pending plan and failed again";
  EXPECT_EQ(logged_messages("controller", "sunshine-ports").back(),
            "No complete Sunshine port family remains");
  request_restart(client());
  ASSERT_TRUE(wait_for("Stopped: Manual restart failed 001"));
  EXPECT_EQ(settle(), (std::vector<std::string>{"Stopped: Manual restart failed 001"}))
      << "the plan is pending again";

  // A Start while a run is active, and a Restart then, do nothing.
  request_start(client(), {stream_group(4)});
  ASSERT_TRUE(wait_for(k_running));
  request_start(client(), {stream_group(6)});
  request_restart(client());
  auto during = settle();
  // The first run's starting line is still queued, as wait_for removed nothing; a second one would
  // mean that the later Start was taken.
  EXPECT_EQ(std::count(during.begin(), during.end(), k_starting), 1);
}

TEST_F(ControllerTest, CancelledStarts) {
  start();
  // Cancelled while the device is created.
  sim::DeviceCreationScript creation;
  // The delay makes simulated time pass while the device is being created. Each advance of the
  // clock calls the hook below, which cancels once the device exists.
  creation.delay = 2s;
  displays.set_device_creation(creation);
  auto client_copy = client();
  machine.clock().on_advance([this, client_copy] {
    if (displays.device_exists()) cancel_pending_startups(client_copy);
  });
  request_start(client(), {stream_group(0)});
  // A cancelled start ends in the plain idle line: it is no failure, and no attention digit is
  // set.
  EXPECT_EQ(settle(), (std::vector<std::string>{k_starting, k_idle}));
  EXPECT_EQ(logged_messages("controller", "cancelled").back(), "mapping startup cancelled");

  EXPECT_FALSE(gate_exists());
}

TEST_F(ControllerTest, RendererEventsOfTheRun) {
  start();
  request_start(client(), {mirror_group(1, target(0)), mirror_group(2, target(1))});
  ASSERT_TRUE(wait_for(k_running));
  // Rates are capped before they reach the UI: 1500 comes out as 999.
  renderers.sinks[1](renderer::RendererFrameRate{1500});
  // An earlier generation's event, and one of a renderer that was replaced.
  (void)client().sender.send(ControllerMessage{ControllerMessage::SessionEvent{
      mapping::RendererSessionEvent{renderer::RendererFrameRate{5}, 1, 1}, 0}});
  (void)client().sender.send(ControllerMessage{ControllerMessage::SessionEvent{
      mapping::RendererSessionEvent{renderer::RendererFrameRate{6}, 999, 1}, 1}});
  (void)client().sender.send(
      ControllerMessage{ControllerMessage::SunshineStarted{"x", std::nullopt, 0, 1, 2, 3}});
  // The rates 5 and 6 and the hand-made host report leave no line, so a message that arrives late
  // cannot pass for news of the current run.
  EXPECT_EQ(settle(),
            (std::vector<std::string>{k_starting, k_running, "ready 1", "ready 2", "rate 1 999"}));

  // An error in one renderer ends the whole run, group 1 included. The status names the output,
  // and the renderer's own text goes into the diagnostic.
  renderers.sinks[2](renderer::RendererError{"device removed"});
  ASSERT_TRUE(wait_for("Stopped: Output 2 stopped unexpectedly 000"));
  auto stopped = statuses();
  EXPECT_EQ(stopped.back().diagnostic, "device removed");
  EXPECT_FALSE(gate_exists());
  EXPECT_EQ(logged_messages("renderer", "renderer").back(), "group 2: device removed");
}

TEST_F(ControllerTest, CaptureFollowsTheProjectedDuplicationCount) {
  start();
  struct Case {
    std::size_t stream_only;
    bool mirror;
    std::string capture;  // empty: no line
  };
  // Stream hosts and mirror groups share one limit of 4. With a mirror, 4 + 1 = 5 exceeds it and
  // gives wgc, while 3 + 1 = 4 just fits and gives auto; 5 hosts exceed it on their own. A plan
  // without hosts has nothing to choose for, so no line is logged.
  const Case cases[] = {{4, true, "wgc"}, {3, true, "auto"}, {0, true, ""}, {5, false, "wgc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream_only);
    std::vector<MappingGroupRequest> plan;
    // Number 15 stays clear of the stream groups, which are numbered from 0 to 4 at most.
    if (c.mirror) plan.push_back(mirror_group(15, target(0)));
    for (std::uint32_t i = 0; i < c.stream_only; ++i) plan.push_back(stream_group(i));
    // The process's recent records keep every earlier test's too, and drop the oldest once
    // full: only what this case logs is looked at.
    const std::string mark = config::testing::mark_logged();
    const std::size_t starts = count("sunshine Start");
    request_start(client(), plan);
    // Each host must have reported and each group be ready before the stop, because the number of
    // Start runs is compared exactly below. In the mirror-only case no host report is expected.
    ASSERT_TRUE(ui->wait_for([&](const std::vector<ControllerUpdate>& updates) {
      return static_cast<std::size_t>(std::count_if(
                 updates.begin(), updates.end(),
                 [](const ControllerUpdate& update) {
                   return std::holds_alternative<ControllerUpdate::SunshineStarted>(update.value);
                 })) == c.stream_only &&
             std::count_if(updates.begin(), updates.end(), [](const ControllerUpdate& update) {
               return std::holds_alternative<ControllerUpdate::GroupReady>(update.value);
             }) == static_cast<std::ptrdiff_t>(plan.size());
    }));
    // The settle after the stop also empties the queue; reports left over would be counted in the
    // next case's wait.
    request_stop(client());
    (void)settle();
    std::vector<std::string> capture;
    for (const auto& record : config::testing::logged("controller", "sunshine-capture", mark)) {
      capture.push_back(record.message);
    }
    if (c.capture.empty()) {
      EXPECT_TRUE(capture.empty());
      EXPECT_EQ(count("sunshine Start"), starts);
      continue;
    }
    ASSERT_FALSE(capture.empty());
    const std::size_t projected = c.stream_only + (c.mirror ? 1 : 0);
    EXPECT_EQ(count("sunshine Start"), starts + c.stream_only);
    EXPECT_EQ(capture.back(), "selected capture=" + c.capture + " for " +
                                  to_decimal(c.stream_only) +
                                  " managed Sunshine instance(s); projected DDA processes=" +
                                  to_decimal(projected) + " (limit=4)");
  }
}

TEST_F(ControllerTest, MonitorThatDidNotStartRefusesMirrorPlans) {
  desktop.start_error = "RegisterClassW(desktop monitor) failed: denied";
  start();
  request_start(client(), {mirror_group(1, target(0))});
  request_start(client(), {stream_group(2)});
  ASSERT_TRUE(wait_for(k_running));
  auto updates = statuses();
  // Monitor unavailable, mirror plan refused, then starting and running for the stream-only plan,
  // which does without the monitor.
  ASSERT_EQ(updates.size(), 4u);
  EXPECT_EQ(updates[0],
            monitor_unavailable_status("RegisterClassW(desktop monitor) failed: denied"));
  EXPECT_EQ(updates[1],
            monitor_refused_start_status("RegisterClassW(desktop monitor) failed: denied"));
  EXPECT_EQ(logged_messages("controller", "desktop-monitor").back(),
            "RegisterClassW(desktop monitor) failed: denied");
}

TEST_F(ControllerTest, MonitorFailingLaterQueuesTheMirrorGroups) {
  auto recovery = std::make_shared<RecordingRecovery>();
  start(recovery);
  request_start(client(),
                {mirror_group(1, target(0)), stream_group(2), mirror_group(3, target(1))});
  ASSERT_TRUE(wait_for(k_running));
  // Group 3 is queued while the monitor still works, hence "3 allowed". The settle that follows
  // makes sure this is handled before the monitor fails.
  renderers.sinks[3](renderer::RendererTopologyLost{});
  (void)settle();
  desktop.fail_now();
  (void)settle();
  {
    std::lock_guard<std::mutex> held(recovery->mutex);
    // The failure queues both mirror groups with capture refused, group 3 a second time, and
    // passes over the stream-only group 2.
    EXPECT_EQ(recovery->queued, (std::vector<std::string>{"3 allowed", "1 refused", "3 refused"}));
  }
  EXPECT_EQ(recovery->published, 1) << "the lost topology's; no record was made";
  request_stop(client());
  (void)settle();
  // The failure outlasts the run it happened in: a new mirror plan is refused although nothing is
  // active.
  request_start(client(), {mirror_group(1, target(0))});
  ASSERT_TRUE(wait_for("Stopped: Desktop monitor unavailable; restart ZAVO 000"));
  EXPECT_EQ(statuses().back().diagnostic,
            "Desktop monitor stopped; restart ZAVO. See diagnostics for the failed API.");
}

TEST_F(ControllerTest, FailedReconnectIsRetriedOnceAtOnce) {
  auto& other = machine.start_process();
  mapping::SessionServices other_services{&other.platform(), &renderers, &windows};
  auto running = mapping::start_mapping(other_services, {stream_group(9)}, reporter, cancel);
  ASSERT_TRUE(running);
  start();
  // One message yields both attempts: the held gate fails the first, and the controller goes on to
  // the second without being asked. When that fails too, the attention digit is set.
  send_start({stream_group(1)}, StartReason::reconnect(1));
  ASSERT_TRUE(wait_for("Stopped: Automatic reconnect timed out 001"));
  EXPECT_EQ(settle(), (std::vector<std::string>{"Reconnecting: Reconnect attempt 1 of 2 010",
                                                "Reconnecting: Reconnect attempt 2 of 2 010",
                                                "Stopped: Automatic reconnect timed out 001"}));
  const std::string gate = "session-gate: another ZAVO mapping session is already running";
  EXPECT_EQ(logged_messages("controller", "reconnect-retry").back(),
            "reconnect attempt 1 failed; retrying with attempt 2: " + gate);
  EXPECT_EQ(logged_messages("controller", "reconnect-exhausted").back(),
            "automatic reconnect failed after 2 attempts: " + gate);
  // The plan is pending: a restart tries it again.
  ASSERT_TRUE(mapping::stop_mapping(*running));
  // Now that the gate is free the kept plan starts. A restart shows its own detail text, so
  // k_starting would not match here.
  request_restart(client());
  ASSERT_TRUE(wait_for("sunshine 1 54321"));
  EXPECT_EQ(settle(), (std::vector<std::string>{"Starting: Restarting mapping\u2026 010", k_running,
                                                "ready 1", "sunshine 1 54321"}));
}

TEST(DisplayEntries, PhysicalDisplaysInListingOrder) {
  display::DisplayInfo primary;
  primary.id = "a";
  primary.name = "Left";
  primary.right = 1920;
  primary.bottom = 1080;
  primary.primary = true;
  primary.refresh_numerator = 60000;
  primary.refresh_denominator = 1001;
  primary.physical_width_mm = 600;
  primary.physical_height_mm = 340;
  primary.edid_refresh_millihz = 60000;
  primary.native_width = 3840;
  primary.native_height = 2160;
  primary.rotation = display::Rotation::Deg90;
  display::DisplayInfo virtual_display = primary;
  // The copy differs from the primary display in this flag alone, so nothing else can be the
  // reason it is left out.
  virtual_display.is_virtual = true;
  display::DisplayInfo second;
  second.id = "b";
  second.name = "Right";
  // A left edge other than 0 shows that the width is right minus left: 3840 - 1920 = 1920.
  second.left = 1920;
  second.right = 3840;
  second.bottom = 1080;
  second.refresh_numerator = 75;

  const auto entries = display_entries({primary, virtual_display, second});
  ASSERT_EQ(entries.size(), 2u);
  DisplayEntry first;
  first.edid_physical_size = first.effective_physical_size = {600.0, 340.0};
  first.id = "a";
  first.name = "Left";
  // The size is the current desktop's 1920 by 1080, not the native 3840 by 2160.
  first.summary = "Left \u00B7 1920\u00D71080 \u00B7 Primary";
  first.edid_refresh_millihz = 60000;
  first.native_width = 3840;
  first.native_height = 2160;
  // 60000 / 1001 Hz is about 59.94006 Hz, kept as whole millihertz: 59940.
  first.current_refresh_millihz = 59940;
  first.rotation = display::Rotation::Deg90;
  EXPECT_EQ(entries[0], first);
  EXPECT_EQ(entries[1].summary, "Right \u00B7 1920\u00D71080");
  EXPECT_EQ(entries[1].current_refresh_millihz, 75000u) << "a denominator of 0 counts as 1";
  EXPECT_FALSE(entries[1].edid_physical_size.known());
}

TEST_F(ControllerTest, DiscoveryFailureIsShownOnlyWithoutARun) {
  start();
  EXPECT_EQ(settle(), std::vector<std::string>{});
  machine.faults().fail_from(platform::sim::k_display_config_query, 1, 31);
  request_display_discovery(client());
  // settle() cannot be used while queries fail, since no display list would come.
  ASSERT_TRUE(wait_for("Stopped: Display discovery failed 000"));
  const auto failed = statuses();
  const auto errors = logged_messages("controller", "display-discovery");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(failed.back().diagnostic, errors.back());

  machine.faults().clear();
  request_start(client(), {stream_group(0)});
  ASSERT_TRUE(wait_for(k_running));
  ASSERT_TRUE(wait_for("sunshine 0 54321"));
  (void)ui->take();
  for (std::uint64_t call = 1; call <= 5; ++call) {
    machine.faults().fail(platform::sim::k_display_config_query, call, 31);
  }
  request_display_discovery(client());
  // Sent right behind the discovery request, so its idle line proves that the failed discovery has
  // been handled too.
  request_stop(client());
  ASSERT_TRUE(wait_for(k_idle));
  std::vector<std::string> lines;
  for (const auto& update : ui->take()) lines.push_back(describe(update));
  EXPECT_EQ(lines, (std::vector<std::string>{k_stopping, k_idle}))
      << "only logged while the run is active";
  EXPECT_EQ(logged_messages("controller", "display-discovery").back(), errors.back());
}

TEST_F(ControllerTest, ShutdownDuringARunWaitsOutAHangingCleanup) {
  start();
  request_start(client(), {stream_group(0)});
  ASSERT_TRUE(wait_for("sunshine 0 54321"));
  (void)ui->take();
  // StopAll takes 61 s of simulated time, more than the 60 s that must at least pass below, and
  // the shutdown still has to end with the idle line.
  stop_all_seconds = 61;
  const auto before = machine.clock().now();
  shutdown_controller(std::move(*handle));
  handle.reset();
  // Read without waiting, so shutdown_controller must not return before the controller has sent
  // its last update.
  std::vector<std::string> lines;
  for (const auto& update : ui->take()) lines.push_back(describe(update));
  EXPECT_EQ(lines, (std::vector<std::string>{k_stopping, k_idle}));
  EXPECT_GE(machine.clock().now() - before, platform::Duration(60s));
  EXPECT_FALSE(desktop.running);
  EXPECT_FALSE(gate_exists());
}

TEST_F(ControllerTest, DroppedHandleStopsTheRun) {
  start();
  request_start(client(), {mirror_group(1, target(0))});
  ASSERT_TRUE(wait_for(k_running));
  auto client_copy = client();
  handle.reset();
  // These checks follow without any wait, so dropping the handle must itself block until the run
  // is stopped and cleaned up.
  EXPECT_FALSE(gate_exists());
  EXPECT_EQ(count("renderer 1 stop"), 1u);
  EXPECT_FALSE(desktop.running);
  request_start(client_copy, {stream_group(2)});  // dropped: the controller is gone
}

TEST_F(ControllerTest, IdleControllerDoesNotWake) {
  auto recovery = std::make_shared<RecordingRecovery>();
  start(recovery);
  auto quiet = [&] {
    (void)settle();
    std::this_thread::sleep_for(200ms);  // the worker back in its receive
    const std::string worker_thread = this->worker_thread();
    // The id is recorded when StopAll runs, so the first call, made before a run, relies on one
    // having been sent by then.
    ASSERT_FALSE(worker_thread.empty());
    const int changes = recovery->changes;
    const int controller_id = std::stoi(desktop.controller_thread);
    const int worker_id = std::stoi(worker_thread);
    // A thread that wakes even briefly blocks again afterwards, which adds a voluntary switch.
    // Equal counts over 2 s of real time therefore mean that neither thread polls.
    const long controller = zavo::testing::voluntary_context_switches(controller_id);
    const long worker = zavo::testing::voluntary_context_switches(worker_id);
    // A thread that is gone has no count to compare.
    ASSERT_GE(controller, 0);
    ASSERT_GE(worker, 0);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(recovery->changes, changes);
    EXPECT_EQ(zavo::testing::voluntary_context_switches(controller_id), controller);
    EXPECT_EQ(zavo::testing::voluntary_context_switches(worker_id), worker);
  };
  quiet();
  request_start(client(), {stream_group(0)});
  ASSERT_TRUE(wait_for("sunshine 0 54321"));
  quiet();
  EXPECT_GT(recovery->ticks, 0);
  EXPECT_EQ(recovery->changes % 2, 0) << "twice per iteration";
}

TEST_F(ControllerTest, ADueAttemptWakesTheLoopOnTheClock) {
  auto recovery = std::make_shared<RecordingRecovery>();
  start(recovery);
  request_start(client(), {stream_group(0)});
  ASSERT_TRUE(wait_for("sunshine 0 54321"));
  (void)settle();
  std::this_thread::sleep_for(200ms);  // the loop back in its receive, with no deadline
  const int ticks = recovery->ticks;
  const auto before = machine.clock().now();
  {
    std::lock_guard<std::mutex> held(recovery->mutex);
    recovery->due = 5s;
  }
  request_display_discovery(client());  // one more iteration, which then asks for the deadline
  // Polls for up to 1000 * 10 ms = 10 s of real time, so a missing wake fails the test instead of
  // hanging it.
  for (int i = 0; i < 1000 && recovery->ticks < ticks + 2; ++i) std::this_thread::sleep_for(10ms);
  // The first iteration collects the 5 s deadline; the wait for it ends on the simulated clock and
  // gives the second. No third follows, as due is handed out once.
  EXPECT_EQ(recovery->ticks, ticks + 2) << "after the message, and after the time-out";
  EXPECT_GE(machine.clock().now() - before, platform::Duration(5s));
}

}  // namespace
}  // namespace zavo::controller
