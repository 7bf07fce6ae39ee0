/*
 * Runs whole session starts on a simulated machine with scripted renderers and windows, and checks
 * both the result and what is left behind. A start checks for cancellation, resolves the targets,
 * takes the gate, creates the virtual displays, moves windows and starts the renderers, and only
 * then reports the groups as ready. A failure on the way must undo the earlier steps in the order
 * of a normal stop. Tests therefore compare a machine snapshot from before the start with one from
 * after it, and read the journal in which the fakes note their calls. The sweep at the end repeats
 * this with one injected fault per run.
 */
#include "mapping/start.h"

#include <gtest/gtest.h>

#include <chrono>

#include "mapping/stop.h"
#include "platform/sim/sim_security.h"
#include "support/log_capture.h"
#include "support/session_fixture.h"

namespace zavo::mapping {
namespace {

using namespace std::chrono_literals;
using namespace fakes;

// Gives "3" for a group without a target and "1 <target>" for one with it, in the order of
// arrival.
std::vector<std::string> ready_groups(const std::vector<SessionEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) {
    if (const auto* ready = std::get_if<GroupReady>(&event)) {
      out.push_back(to_decimal(ready->group_id) + (ready->target ? " " + *ready->target : ""));
    }
  }
  return out;
}

// Renderer events and ready records, in arrival order: "R<group>:<fps or error>", "G<group>".
std::vector<std::string> timeline(const std::vector<SessionEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) {
    if (const auto* ready = std::get_if<GroupReady>(&event)) {
      out.push_back("G" + to_decimal(ready->group_id));
    } else if (const auto* renderer = std::get_if<RendererSessionEvent>(&event)) {
      // Stays "?" for a renderer event that is neither a frame rate nor an error, so an unexpected
      // one still shows up in the comparison.
      std::string what = "?";
      if (const auto* rate = std::get_if<renderer::RendererFrameRate>(&renderer->event)) {
        what = to_decimal(rate->frames_per_second);
      } else if (const auto* error = std::get_if<renderer::RendererError>(&renderer->event)) {
        what = error->message;
      }
      out.push_back("R" + to_decimal(renderer->group_id) + ":" + what);
    }
  }
  return out;
}

class StartTest : public testing::Test, public SessionBench {
 protected:
  void SetUp() override {
    // Comes first so that the records which saved_at_start_records counts are captured from the
    // first start on.
    config::testing::start_logging();
    // Windows lays the desktop out again when the virtual displays come, so a stop has
    // something to put back.
    sim::DeviceCreationScript creation;
    creation.physical_shift = platform::Point32{0, 200};
    displays.set_device_creation(creation);
    // Taken before a device exists. The shift of 200 set above is therefore not in it, and a stop
    // has to move the displays back to match.
    before = sim::take_snapshot(machine);
  }
  // Counts the log records that a start writes when it saves the desktop layout. Tests compare it
  // with a count taken earlier, so records that are already there do no harm.
  std::size_t saved_at_start_records() {
    std::size_t count = 0;
    for (const auto& record : config::testing::logged("display", "topology-restore")) {
      if (record.message.find("saved-at-start: count=") != std::string::npos) ++count;
    }
    return count;
  }
  sim::MachineSnapshot before;
};

TEST_F(StartTest, CancelledOnEntryReadsNothing) {
  cancel.cancel();
  auto started = start({mirror_group(1, target(0))});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().display(), "cancelled: mapping startup was cancelled");
  // The cancellation must be noticed before the first display query, not merely before the first
  // change.
  EXPECT_EQ(displays.count_calls("QueryDisplayConfig"), 0u);
  EXPECT_FALSE(gate_exists());
}

// Group 1 has a good target and group 2 has not. Targets must be resolved for the whole plan
// before the layout is saved, the gate is taken or a window is moved.
TEST_F(StartTest, MissingTargetFailsBeforeAnythingChanges) {
  const std::size_t saved_before = saved_at_start_records();
  auto started = start({mirror_group(1, target(0)), mirror_group(2, "\\\\?\\DISPLAY#NOPE")});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().stage, k_stage_target);
  EXPECT_EQ(started.error().group_id, 2u);
  EXPECT_EQ(started.error().message, "active display id not found: \\\\?\\DISPLAY#NOPE");
  EXPECT_FALSE(gate_exists());
  EXPECT_EQ(saved_at_start_records(), saved_before);
  EXPECT_TRUE(journal.entries().empty());
}

TEST_F(StartTest, StreamOnlyGroupsAreReportedWithoutTargets) {
  const std::size_t saved_before = saved_at_start_records();
  auto started = start({stream_group(3), stream_group(0)});
  ASSERT_TRUE(started) << started.error().display();
  EXPECT_TRUE(journal.entries().empty()) << "no migration and no renderer";
  // The groups are reported as requested, 3 before 0, not sorted by id.
  EXPECT_EQ(ready_groups(events()), (std::vector<std::string>{"3", "0"}));
  EXPECT_TRUE(gate_exists());
  ASSERT_EQ(started->groups.size(), 2u);
  EXPECT_EQ(started->groups[0].ready.source, sim::take_snapshot(machine).outputs[2].monitor_path);
  EXPECT_LT(started->groups[0].sink->renderer_token, started->groups[1].sink->renderer_token);
  // One more record than before: a successful start saves the layout once, even with no physical
  // target in the plan.
  EXPECT_EQ(saved_at_start_records(), saved_before + 1);
  ASSERT_TRUE(stop_mapping(*started));
  // The stop must also take back the shift that came with the virtual displays.
  EXPECT_EQ(sim::take_snapshot(machine), before) << sim::take_snapshot(machine).describe();
}

TEST_F(StartTest, CancelledWhileTheDeviceIsCreated) {
  sim::DeviceCreationScript creation;
  creation.delay = 2s;
  // Replaces the script from SetUp, so the physical displays do not move in this test and the
  // layout needs no restoring.
  displays.set_device_creation(creation);
  // Waiting advances the simulated clock, which runs this hook. The cancellation arrives once the
  // device exists but before the 2 seconds are over, so the start has a device to remove.
  machine.clock().on_advance([this] {
    if (displays.device_exists()) cancel.cancel();
  });
  auto started = start({stream_group(0)});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), cancelled_error());
  EXPECT_FALSE(gate_exists());
  EXPECT_FALSE(displays.device_exists());
  EXPECT_EQ(displays.count_calls("SetDisplayConfig"), 0u) << "nothing to restore";
  EXPECT_EQ(displays.count_calls("ChangeDisplaySettingsExW"), 0u);
}

TEST_F(StartTest, SecondStartFromAnotherProcessFindsTheGateTaken) {
  auto& other = machine.start_process();
  // The other process has its own platform but shares the renderers and windows of this bench. The
  // gate lives on the machine, which is why both processes see it.
  SessionServices other_services{&other.platform(), &renderers, &windows};
  auto running = start_mapping(other_services, {stream_group(5)}, reporter, cancel);
  ASSERT_TRUE(running) << running.error().display();
  const std::size_t devices = displays.devices_created();

  auto started = start({stream_group(0)});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().display(),
            "session-gate: another ZAVO mapping session is already running");
  // The gate is taken before the device is created, so the loser must not have added one to the
  // running session's displays.
  EXPECT_EQ(displays.devices_created(), devices);

  ASSERT_TRUE(stop_mapping(*running));
  auto again = start({stream_group(0)});
  EXPECT_TRUE(again) << "the gate is free once the other session stopped";
}

// Group 2 fails at its first frame, when both groups have moved their windows and renderer 1 is
// running. This is the fullest rollback in these tests, so its journal is compared entry by entry.
TEST_F(StartTest, FailedFirstFrameUndoesEverythingInStopOrder) {
  renderers.scripts[2].failure =
      renderer::RendererStartError{renderer::RendererStartError::Kind::Failed, "no frame", {}};
  renderers.scripts[2].before_first_frame = {renderer::RendererFrameRate{7}};
  auto started = start({mirror_group(1, target(0)), mirror_group(2, target(1))});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().display(), "group 2 first-frame: no frame");
  EXPECT_FALSE(started.error().cleanup_incomplete);
  // The running renderer stops before windows move back. Scanners then finish, and windows are
  // restored and reconciled, from group 2 down to 1, while the release goes from 1 to 2. Renderer
  // 2 has no stop entry because its start failed.
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{
                                   "windows 1 begin",
                                   "windows 2 begin",
                                   "renderer 1 start on " + target(0),
                                   "renderer 2 start on " + target(1),
                                   "renderer 1 signal",
                                   "renderer 1 stop",
                                   "windows 2 finish scanner",
                                   "windows 1 finish scanner",
                                   "windows 2 restore",
                                   "windows 1 restore",
                                   "windows 2 reconcile on " + target(1),
                                   "windows 1 reconcile on " + target(0),
                                   "windows 1 release",
                                   "windows 2 release",
                               }));
  EXPECT_EQ(sim::take_snapshot(machine), before) << sim::take_snapshot(machine).describe();
  // Neither the failed renderer's frame rate nor its own error reached the reporter.
  EXPECT_TRUE(timeline(events()).empty());
}

// Group 1 is already drawing while group 2 starts. Its reports must wait until the whole start has
// succeeded and then come out before the ready records.
TEST_F(StartTest, EarlierGroupsEventsArriveInOrderBeforeTheReadyRecords) {
  renderers.scripts[1].before_first_frame = {renderer::RendererFrameRate{30}};
  // Runs inside the start of renderer 2, when the sink of group 1 is known and its forwarding has
  // not begun.
  renderers.scripts[2].during_start = [this] {
    renderers.sinks[1](renderer::RendererFrameRate{31});
    renderers.sinks[1](renderer::RendererError{"hiccup"});
  };
  renderers.scripts[2].before_first_frame = {renderer::RendererFrameRate{60}};
  auto started = start({mirror_group(1, target(0)), mirror_group(2, target(1))});
  ASSERT_TRUE(started) << started.error().display();
  // The held events come out group by group. R2:60 follows the three of group 1, and both ready
  // records come last.
  EXPECT_EQ(timeline(events()),
            (std::vector<std::string>{"R1:30", "R1:31", "R1:hiccup", "R2:60", "G1", "G2"}));
  for (const auto& event : events()) {
    if (const auto* renderer = std::get_if<RendererSessionEvent>(&event)) {
      // The groups have ids 1 and 2 and are stored in request order, so id - 1 is the index.
      const auto& group = started->groups[renderer->group_id - 1];
      EXPECT_EQ(renderer->renderer_token, group.sink->renderer_token);
    }
  }
  EXPECT_EQ(ready_groups(events()), (std::vector<std::string>{"1 " + target(0), "2 " + target(1)}));
}

TEST_F(StartTest, CancelledRendererStartKeepsItsCleanupFailure) {
  // The cancellation comes as the renderer's own result; the test does not set the cancel flag.
  // The third field says what the renderer failed to clean up.
  renderers.scripts[1].failure = renderer::RendererStartError{
      renderer::RendererStartError::Kind::Cancelled, "", "mirror window was not destroyed"};
  auto started = start({mirror_group(1, target(0))});
  ASSERT_FALSE(started);
  // The plain cancellation would lose the leftover window, so its text is appended with a prefix
  // that tells it from a failure of the rollback itself.
  EXPECT_EQ(started.error().display(),
            "cancelled: mapping startup was cancelled; rollback was incomplete: renderer startup "
            "cleanup: mirror window was not destroyed");
  EXPECT_TRUE(started.error().cleanup_incomplete);
  // A cancellation belongs to the whole start, even when one group's renderer was the first to
  // notice it.
  EXPECT_FALSE(started.error().group_id.has_value());
}

// Two failures in one start: renderer 2 loses access, and renderer 1 then fails to stop during the
// rollback. The first stays the error, with its stage and group, and the second is appended.
TEST_F(StartTest, RollbackWhoseStopFailsSaysSo) {
  renderers.scripts[1].stop_failure = "renderer needed more than 2 seconds to stop";
  renderers.scripts[2].failure = renderer::RendererStartError{
      renderer::RendererStartError::Kind::AccessLost, "desktop access lost", {}};
  auto started = start({mirror_group(1, target(0)), mirror_group(2, target(1))});
  ASSERT_FALSE(started);
  const MappingError& error = started.error();
  EXPECT_EQ(error.stage, k_stage_first_frame);
  EXPECT_EQ(error.group_id, 2u);
  // The same kind of failure is retryable when it comes from recovery_renderer_error.
  EXPECT_FALSE(error.retryable) << "a start never asks for a retry";
  EXPECT_TRUE(error.cleanup_incomplete);
  EXPECT_EQ(error.message,
            "desktop access lost; rollback was incomplete: stop: group 1 renderer-stop: renderer "
            "needed more than 2 seconds to stop");
  // The rollback must go on after the failed stop, or the gate would stay taken and block the next
  // session.
  EXPECT_FALSE(gate_exists());
}

TEST_F(StartTest, FailedMigrationIsTheWindowsStage) {
  // Group 1 has moved its windows by then, so the rollback has a migration to undo.
  windows.scripts[2].begin_failure = "could not enumerate windows";
  auto started = start({mirror_group(1, target(0)), mirror_group(2, target(1))});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().display(), "group 2 windows: could not enumerate windows");
  EXPECT_EQ(sim::take_snapshot(machine), before) << sim::take_snapshot(machine).describe();
}

TEST_F(StartTest, CancelledAfterARendererStartedRollsBack) {
  // Renderer 1 still starts successfully. The cancellation has to be noticed afterwards, before
  // renderer 2 is started.
  renderers.scripts[1].during_start = [this] { cancel.cancel(); };
  auto started = start({mirror_group(1, target(0)), mirror_group(2, target(1))});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), cancelled_error());
  const auto journaled = journal.entries();
  // No journal entry of renderer 2 at all, so not even an attempt to start it.
  EXPECT_EQ(std::count_if(journaled.begin(), journaled.end(),
                          [](const std::string& e) { return e.starts_with("renderer 2"); }),
            0);
  EXPECT_NE(std::find(journaled.begin(), journaled.end(), "renderer 1 stop"), journaled.end());
  EXPECT_EQ(sim::take_snapshot(machine), before) << sim::take_snapshot(machine).describe();
}

TEST_F(StartTest, MigrationFailingAfterCancellationIsTheCancellation) {
  // The flag is set during the migration, which then fails as well. The caller should see the
  // cancellation it asked for, not "group 2 windows: interrupted".
  windows.scripts[2].during_begin = [this] { cancel.cancel(); };
  windows.scripts[2].begin_failure = "interrupted";
  auto started = start({mirror_group(1, target(0)), mirror_group(2, target(1))});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), cancelled_error());
  EXPECT_FALSE(gate_exists());
}

TEST_F(StartTest, ReporterIsReleasedOnEveryPath) {
  windows.scripts[2].begin_failure = "no windows";
  // The failing start comes first. The second pass removes the scripted failure and needs the gate
  // that the first one must have released.
  for (bool fails : {true, false}) {
    if (!fails) windows.scripts.clear();
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    // The only strong reference moves into the reporter's function. The weak one therefore expires
    // exactly when the last copy of the reporter is gone.
    SessionReporter own([alive = std::move(alive)](const SessionEvent&) {});
    {
      // The inner block ends the life of the result, and with it a running session, before the
      // reporter is checked.
      auto started =
          start_mapping(services, {mirror_group(1, target(0)), mirror_group(2, target(1))},
                        std::move(own), cancel);
      EXPECT_EQ(started.has_value(), !fails);
      // A running session's sinks keep their copies until it is released.
    }
    renderers.sinks.clear();  // the stand-in renderers' own copies
    EXPECT_TRUE(watch.expired()) << (fails ? "failed start" : "released session");
  }
}

// The target windows of the sweep on the sim's own windows: on the first target a maximized
// window and one under a taskbar along the top, one window on the second.
void add_target_windows(SessionBench& bench) {
  // Must come before the windows are added, as it makes the bench migrate the machine's own
  // windows instead of the scripted ones.
  bench.use_desktop_windows();
  auto& windows = sim::attach_window_manager(bench.machine);
  windows.set_work_area_insets(bench.target(0), {0, 40, 0, 0});
  platform::sim::SimForeignWindow window;
  window.normal = {100, 140, 900, 740};
  windows.add_foreign_window(window);
  // The same object is filled again for the next window, so a field that is not set keeps its
  // value. The third window, for example, still has placement_flags 2.
  window.normal = {300, 240, 1100, 840};
  window.maximized = true;
  window.placement_flags = 2;
  windows.add_foreign_window(window);
  window.normal = {2700, 100, 3300, 500};
  window.maximized = false;
  windows.add_foreign_window(window);
}

// One run per fallible step of a start: afterwards the machine is as it was, or the error says
// that the rollback did not manage it. With `desktop_windows` the sim machine's own windows are
// migrated, and every window call of a start fails once in turn. The sim leaves windows where
// they are when the displays move, so that run keeps the physical displays in place.
void expect_every_start_fault_undone(bool desktop_windows) {
  // A fault is a change to a bench that is made just before the start. The cases are collected
  // first and run later, each on its own bench, so inject gets the bench as an argument and
  // captures numbers only.
  struct Fault {
    std::string name;
    std::function<void(SessionBench&)> inject;
    bool may_start = false;  // a read that only informs a log or a wait
  };
  std::vector<Fault> faults;
  // Counted once on a clean start: the display reads and window calls that a start makes.
  std::uint64_t reads = 0;
  std::vector<std::pair<platform::sim::FaultOperation, std::uint64_t>> window_calls = {
      {platform::sim::k_fault_enum_windows, 0},
      {platform::sim::k_fault_set_window_pos, 0},
      {platform::sim::k_fault_set_window_placement, 0},
      {platform::sim::k_fault_get_window_rect, 0},
      {platform::sim::k_fault_get_window_placement, 0},
      {platform::sim::k_fault_get_monitor_info, 0}};
  {
    // This bench has no faults and takes the same three groups as the runs below. Its call counts
    // are therefore the numbers at which a fault can strike.
    SessionBench clean;
    if (desktop_windows) add_target_windows(clean);
    auto started = clean.start(
        {mirror_group(1, clean.target(0)), stream_group(4), mirror_group(2, clean.target(1))});
    ASSERT_TRUE(started) << started.error().display();
    reads = clean.machine.faults().calls(platform::sim::k_display_config_query);
    for (auto& [op, calls] : window_calls) calls = clean.machine.faults().calls(op);
  }
  // Guards the loop below: with a count of zero it would add no case and the sweep would pass
  // without testing the reads.
  ASSERT_GE(reads, 4u);
  for (std::uint64_t read = 1; read <= reads; ++read) {
    // A single failure could be hidden by a retry, so five calls in a row fail. For read 3 these
    // are the calls 3 to 7.
    faults.push_back({"display read " + to_decimal(read), [read](SessionBench& b) {
                        // Every attempt of that read fails.
                        for (std::uint64_t attempt = 0; attempt < 5; ++attempt)
                          b.machine.faults().fail(platform::sim::k_display_config_query,
                                                  read + attempt, 31);
                      }});
  }
  if (desktop_windows) {
    for (const auto& [op, calls] : window_calls) {
      ASSERT_GT(calls, 0u) << op.name();
      for (std::uint64_t call = 1; call <= calls; ++call) {
        // One case per call, so a failure can hit any window of either group. The true at the end
        // allows the start to succeed, since some of these calls do not decide its outcome.
        faults.push_back({std::string(op.name()) + " " + to_decimal(call),
                          [op, call](SessionBench& b) { b.machine.faults().fail(op, call, 5); },
                          true});
      }
    }
  }
  // These calls belong to the gate and the creation of the device. The first call of the operation
  // fails, which is enough to end the start.
  for (const platform::sim::FaultOperation op :
       {platform::sim::k_security_open_process_token,
        platform::sim::k_security_get_token_information,
        platform::sim::k_security_convert_sid_to_string,
        platform::sim::k_kernel_security_descriptor, platform::sim::k_kernel_create_secured_section,
        platform::sim::k_kernel_map_section_view, platform::sim::k_software_devices_create}) {
    faults.push_back(
        {std::string(op.name()), [op](SessionBench& b) { b.machine.faults().fail(op, 1, 5); }});
  }
  // The failure is reported by the creation itself after the call to create was accepted, unlike
  // the software device fault in the list above.
  faults.push_back({"device creation reported failed", [](SessionBench& b) {
                      sim::DeviceCreationScript creation;
                      creation.report = sim::DeviceCreationScript::Report::Failed;
                      b.displays.set_device_creation(creation);
                    }});
  // Connector 4 is the stream-only group. Its display comes up at 1280x720 and refuses the mode
  // change, so the start fails with the virtual displays already present.
  faults.push_back({"mode change rejected", [](SessionBench& b) {
                      sim::VirtualConnector wrong;
                      wrong.initial_mode = sim::SimVirtualMode{1280, 720, 60, 1};
                      wrong.mode_set = sim::VirtualConnector::ModeSet::Reject;
                      sim::drive_displays_from_session_gate(
                          b.displays, *b.machine.platform().kernel,
                          {.behaviour = {{4, wrong}}, .extra = {}});
                    }});
  for (std::uint32_t group : {1u, 2u}) {
    // The scripted migration failure needs the fake windows. With the machine's own windows, the
    // window call faults above take its place.
    if (!desktop_windows) {
      faults.push_back({"migration " + to_decimal(group), [group](SessionBench& b) {
                          b.windows.scripts[group].begin_failure = "no windows";
                        }});
    }
    // With group 1 no renderer is running yet when the start fails; with group 2 the first one has
    // to be stopped.
    faults.push_back({"renderer " + to_decimal(group), [group](SessionBench& b) {
                        b.renderers.scripts[group].failure = renderer::RendererStartError{
                            renderer::RendererStartError::Kind::Failed, "no frame", {}};
                      }});
  }
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    // A fresh machine per fault, so leftovers of one case cannot hide or cause a failure in the
    // next.
    SessionBench bench;
    if (desktop_windows) {
      add_target_windows(bench);
    } else {
      sim::DeviceCreationScript creation;
      creation.physical_shift = platform::Point32{-100, 0};
      bench.displays.set_device_creation(creation);
    }
    // Taken after the windows and the layout script are set up but before the fault, so it is the
    // state that the rollback has to reach.
    const auto before = sim::take_snapshot(bench.machine);
    fault.inject(bench);
    auto started = bench.start(
        {mirror_group(1, bench.target(0)), stream_group(4), mirror_group(2, bench.target(1))});
    // The start got past the fault. The session must then still stop properly and leave the
    // machine as it was.
    if (started && fault.may_start) {
      ASSERT_TRUE(stop_mapping(*started));
      EXPECT_EQ(sim::take_snapshot(bench.machine), before)
          << sim::take_snapshot(bench.machine).describe();
      continue;
    }
    // For the other faults a successful start means that the step was not called as expected, and
    // the case would prove nothing.
    ASSERT_FALSE(started) << "the fault was never reached";
    // The error admits that something was left behind, so the machine is not compared. Without
    // those words it must match exactly.
    if (started.error().message.find("rollback was incomplete") != std::string::npos) continue;
    // A read fault may still have some of its five failures pending. They are dropped before the
    // machine is inspected.
    bench.machine.faults().clear();
    EXPECT_EQ(sim::take_snapshot(bench.machine), before)
        << started.error().display() << "\n"
        << sim::take_snapshot(bench.machine).describe();
    // The fake windows record where each group's window is. Group 1 belongs on target 0 and group
    // 2 on target 1, hence group - 1.
    for (const auto& [group, place] : bench.windows.windows) {
      EXPECT_EQ(place, bench.target(group - 1)) << "window of group " << group;
    }
  }
}

// Scripted windows, with the physical displays shifted by 100 to the left when the device comes,
// so the layout has to be restored too.
TEST(StartFaults, EveryStepIsUndone) {
  expect_every_start_fault_undone(false);
}

// The machine's own windows, so the snapshots also compare real placements, among them a maximized
// window and one under the taskbar.
TEST(StartFaults, EveryStepIsUndoneWithTheMachinesWindows) {
  expect_every_start_fault_undone(true);
}

}  // namespace
}  // namespace zavo::mapping
