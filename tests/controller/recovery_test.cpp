// Renderer recovery of a running mapping: the schedule of a group's attempts, how listings are
// compared while the displays settle, and the controller restarting lost renderers as the
// desktop comes and goes, on the virtual clock.
#include "controller/recovery.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

#include "controller_fixture.h"
#include "input/mirror_input.h"
#include "platform/sim/sim_window_manager.h"
#include "renderer/mirror_host.h"
#include "renderer/stand_in_mirror.h"
#include "support/eventually.h"
#include "window_migration/window_claims.h"

namespace zavo::controller {
namespace {

using namespace testing;
using display::DisplayInfo;
using platform::Duration;
using platform::Instant;
using Lines = std::vector<std::string>;

const Instant k_now = Instant{} + 100s;

TEST(RecoveryRecords, AFailureSchedulesTheNextAttemptInsideTheWindow) {
  struct Case {
    const char* name;
    std::uint8_t attempts;
    bool retry;
    std::optional<Duration> window_left;  // until the record gives up
    std::optional<Duration> next;         // after now
  };
  const Case cases[] = {
      {"after the first attempt", 1, true, 30s, 500ms},
      {"a queue's failure counts as one", 0, true, 30s, 500ms},
      {"after the third", 3, true, 30s, 1500ms},
      {"the fourth was the last", 4, true, 30s, std::nullopt},
      {"not retried", 1, false, 30s, std::nullopt},
      {"no window yet", 1, true, std::nullopt, std::nullopt},
      {"due exactly when it gives up", 2, true, 1s, std::nullopt},
      {"due just before", 2, true, 1001ms, 1s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PendingRecovery record;
    record.group_id = 3;
    record.attempts = c.attempts;
    if (c.window_left) record.give_up = k_now + *c.window_left;
    record_recovery_failure(record, k_now, "lost", c.retry);
    EXPECT_EQ(record.last_failure, "lost");
    EXPECT_EQ(record.armed, c.retry);
    EXPECT_EQ(record.next_attempt,
              c.next ? std::optional<Instant>(k_now + *c.next) : std::optional<Instant>());
    EXPECT_EQ(record.attempts, c.attempts);
  }
}

TEST(RecoveryRecords, RearmingStartsAnArmedRecordOver) {
  const PendingRecovery exhausted{3, "lost", std::nullopt, k_now + 5s, true, 4};
  PendingRecovery due = exhausted;
  rearm_recovery(due, k_now, true);
  EXPECT_EQ(due, (PendingRecovery{3, std::nullopt, k_now, std::nullopt, true, 0}));
  PendingRecovery waiting = exhausted;
  rearm_recovery(waiting, k_now, false);
  EXPECT_EQ(waiting, (PendingRecovery{3, std::nullopt, std::nullopt, std::nullopt, true, 0}));

  const PendingRecovery failed{3, "gone", std::nullopt, k_now + 5s, false, 2};
  PendingRecovery kept = failed;
  rearm_recovery(kept, k_now, true);
  EXPECT_EQ(kept, failed);
}

TEST(RecoveryRecords, OnlyALostDesktopOrACancellationIsWorthAnotherAttempt) {
  struct Case {
    std::string_view stage;
    bool retryable = false;
    bool cleanup_incomplete = false;
    bool final = false;
  };
  const Case cases[] = {
      {.stage = mapping::k_stage_first_frame, .retryable = true, .final = false},
      {.stage = mapping::k_stage_recovery, .retryable = true, .final = false},
      {.stage = mapping::k_stage_cancelled, .final = false},
      {.stage = mapping::k_stage_cancelled, .cleanup_incomplete = true, .final = true},
      {.stage = mapping::k_stage_first_frame,
       .retryable = true,
       .cleanup_incomplete = true,
       .final = true},
      {.stage = mapping::k_stage_first_frame, .final = true},
      {.stage = mapping::k_stage_window_scanner, .final = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + (c.retryable ? " retryable" : "") +
                 (c.cleanup_incomplete ? " incomplete" : ""));
    EXPECT_EQ(is_final_recovery_error({.stage = c.stage,
                                       .group_id = 1,
                                       .message = "x",
                                       .cleanup_incomplete = c.cleanup_incomplete,
                                       .retryable = c.retryable}),
              c.final);
  }
}

TEST(TopologyKeys, ListingsCompareOnPlacesAndModesWhateverTheirOrder) {
  DisplayInfo left;
  left.id = "\\\\?\\DISPLAY#SIM0001#1&A";
  left.right = 2560;
  left.bottom = 1440;
  left.refresh_numerator = 60;
  left.refresh_denominator = 1;
  DisplayInfo right = left;
  right.id = "\\\\?\\DISPLAY#SIM0002#1&B";
  right.left = 2560;
  right.right = 4480;

  // Letter case of the ids and what only a full read fills in do not count.
  DisplayInfo right_again = right;
  right_again.id = ascii_lowercase(right.id);
  right_again.name = "Sim Display 24";
  right_again.sunshine = "\\\\.\\DISPLAY2";
  right_again.physical_width_mm = 527;
  right_again.physical_height_mm = 296;
  EXPECT_EQ(topology_keys({left, right}), topology_keys({right_again, left}));

  const std::vector<std::pair<const char*, void (*)(DisplayInfo&)>> changes = {
      {"connector", [](DisplayInfo& d) { d.connector = 1; }},
      {"left", [](DisplayInfo& d) { d.left += 1; }},
      {"top", [](DisplayInfo& d) { d.top += 1; }},
      {"right", [](DisplayInfo& d) { d.right += 1; }},
      {"bottom", [](DisplayInfo& d) { d.bottom += 1; }},
      {"refresh numerator", [](DisplayInfo& d) { d.refresh_numerator = 59; }},
      {"refresh denominator", [](DisplayInfo& d) { d.refresh_denominator = 2; }},
      {"rotation", [](DisplayInfo& d) { d.rotation = display::Rotation::Deg180; }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    DisplayInfo changed = right;
    change(changed);
    EXPECT_NE(topology_keys({left, right}), topology_keys({left, changed}));
  }
  EXPECT_NE(topology_keys({left, right}), topology_keys({left}));
}

// A run of groups with these ids and nothing started.
ActiveRun bare_run(std::initializer_list<std::uint32_t> ids) {
  ActiveRun run;
  run.cancel = std::make_shared<StartupCancel>();
  for (const std::uint32_t id : ids) {
    mapping::RunningGroup group;
    group.ready.group_id = id;
    run.session.groups.push_back(std::move(group));
  }
  return run;
}

// The controller's recovery on a platform of nothing but `clock`.
std::unique_ptr<RunRecovery> recovery_on(platform::Platform& platform, platform::Clock& clock) {
  platform.clock = &clock;
  return make_run_recovery({&platform, nullptr, nullptr});
}

TEST(RecoveryDeadline, OnlyARecordWithANextAttemptWakesTheLoop) {
  platform::sim::VirtualClock clock;
  clock.advance(10s);
  platform::Platform platform;
  const auto recovery = recovery_on(platform, clock);
  ActiveRun run = bare_run({1, 2});
  EXPECT_EQ(recovery->next_deadline(run), std::nullopt);
  run.recoveries[1] = PendingRecovery{1, std::nullopt, std::nullopt, std::nullopt, true, 0};
  EXPECT_EQ(recovery->next_deadline(run), std::nullopt) << "a waiting record";
  run.recoveries[2] = PendingRecovery{2, "lost", clock.now() + 700ms, clock.now() + 9s, true, 1};
  EXPECT_EQ(recovery->next_deadline(run), Duration(700ms));
  run.recoveries[1].next_attempt = clock.now() - 1s;
  EXPECT_EQ(recovery->next_deadline(run), Duration::zero()) << "overdue";
  run.cancel->cancel();
  EXPECT_EQ(recovery->next_deadline(run), std::nullopt) << "the run is being stopped";
}

TEST(RecoveryStatus, NamesTheOutputThatNeedsAttention) {
  platform::sim::VirtualClock clock;
  platform::Platform platform;
  const auto recovery = recovery_on(platform, clock);
  ActiveRun run = bare_run({4, 7});
  auto published = [&run, &recovery](bool capture_allowed) {
    UiUpdateQueue ui;
    recovery->publish_status(run, capture_allowed, ui);
    const auto updates = ui.take();
    EXPECT_EQ(updates.size(), 1u);
    return std::get<ControllerStatus>(updates.at(0).value);
  };
  EXPECT_EQ(published(false), running_status());
  run.recoveries[7] = PendingRecovery{7, "lost", k_now, k_now + 30s, true, 1};
  EXPECT_EQ(describe({published(true)}), "Reconnecting: Restoring capture\u2026 100");
  EXPECT_EQ(describe({published(false)}), "Reconnecting: Waiting for desktop\u2026 100");
  run.recoveries[7].next_attempt.reset();
  const ControllerStatus degraded = published(true);
  EXPECT_EQ(describe({degraded}), "Degraded: Output 2 needs attention 100");
  EXPECT_EQ(degraded.diagnostic, "lost");

  run.recoveries[9] = PendingRecovery{9, "gone", std::nullopt, std::nullopt, false, 1};
  run.recoveries.erase(7);
  EXPECT_DEATH(published(true), "pending recovery belongs to an active group");
}

const std::string k_restoring = "Reconnecting: Restoring capture\u2026 100";
const std::string k_waiting = "Reconnecting: Waiting for desktop\u2026 100";
const std::string k_degraded_1 = "Degraded: Output 1 needs attention 100";
const std::string k_unsettled =
    "group 1 recovery: display topology did not become stable within 7 seconds";

class RecoveryTest : public ControllerBench {
 protected:
  // Starts the controller and a run of `plan`, and takes the updates so far.
  void run(std::vector<MappingGroupRequest> plan) {
    stop_all_seconds = 0;  // the worker's own sleeps would move the self-moving clock
    mark = config::testing::mark_logged();
    start();
    request_start(client(), std::move(plan));
    ASSERT_TRUE(wait_for(k_running));
    (void)settle();
    session_id = config::testing::logged("controller", "running").back().mapping_session_id;
  }
  // The monitor's next state: capture refused or allowed again, one revision on.
  void lock() { desktop.change({false, desktop.state().revision + 1}, DesktopEventKind::Locked); }
  void unlock() {
    desktop.change({true, desktop.state().revision + 1}, DesktopEventKind::Unlocked);
  }
  // What the controller logged under `stage` for the run.
  Lines run_log(std::string_view stage) {
    Lines out;
    for (const auto& record : config::testing::logged("controller", stage)) {
      if (record.mapping_session_id == session_id) out.push_back(record.message);
    }
    return out;
  }
  // Statuses only, described, up to the settle.
  Lines status_lines() {
    Lines out;
    for (auto& line : settle()) {
      if (line.find(": ") != std::string::npos) out.push_back(line);
    }
    return out;
  }
  std::string session_id;
  std::string mark;  // in the recent records, before the run
};

TEST_F(RecoveryTest, LockScreenComesAndGoes) {
  run({mirror_group(1, target(0))});
  // The monitor sees the lock screen as the renderer loses its desktop.
  desktop.word = desktop_state_word({false, 1});
  renderers.sinks[1](renderer::RendererTopologyLost{});
  EXPECT_EQ(status_lines(), Lines{k_waiting});
  EXPECT_EQ(count("renderer 1 stop"), 1u);
  EXPECT_EQ(run_log("desktop-state"), Lines{"capture_allowed=false, revision=1"});

  // Waiting for the desktop asks for no wake-up: on the self-moving clock a receive deadline
  // would have moved time.
  const Instant idle = machine.clock().now();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(machine.clock().now(), idle);
  EXPECT_TRUE(run_log("renderer-recovery").empty());

  unlock();
  EXPECT_EQ(status_lines(), (Lines{k_restoring, k_running}));
  EXPECT_EQ(run_log("renderer-recovery"), Lines{"group 1: in-place attempt 1, desktop revision 2"});
  EXPECT_EQ(run_log("renderer-recovered"),
            Lines{"group 1: first frame presented; virtual display retained"});
  ASSERT_EQ(renderers.restarts.size(), 1u);
  EXPECT_EQ(renderers.restarts[0].second - idle, Duration(1s))
      << "three equal readings, 500 ms apart";
  const auto entries = journal.entries();
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [&](const std::string& e) {
                            return e.starts_with("windows 1 retarget on " + target(0) + " from ");
                          }),
            1);

  // The topology kept at recovery is what the stop puts back: the physical displays only.
  Lines saved;
  for (const auto& record : config::testing::logged("display", "topology-restore", mark)) {
    const auto at = record.message.find("saved-at-recovery: ");
    if (at != std::string::npos) saved.push_back(record.message.substr(at));
  }
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0], "saved-at-recovery: count=2");
  for (const auto& line : saved) EXPECT_EQ(line.find("virtual=true"), std::string::npos) << line;
  request_stop(client());
  EXPECT_EQ(status_lines(), (Lines{k_stopping, k_idle}));
  EXPECT_FALSE(gate_exists());
}

TEST_F(RecoveryTest, StopPutsBackTheArrangementTheStartFoundNotTheOneARecoverySaw) {
  // The virtual display pushes the physical ones 300 pixels down while it exists.
  platform::sim::DeviceCreationScript shifting;
  shifting.physical_shift = platform::Point32{0, 300};
  displays.set_device_creation(shifting);
  const auto arrangement = [this] {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const auto& output : displays.outputs()) {
      if (!output.is_virtual) out.emplace_back(output.position.x, output.position.y);
    }
    return out;
  };
  const auto before = arrangement();
  run({mirror_group(1, target(0))});
  ASSERT_NE(arrangement(), before);
  renderers.sinks[1](renderer::RendererTopologyLost{});
  EXPECT_EQ(status_lines(), (Lines{k_restoring, k_running}));
  request_stop(client());
  EXPECT_EQ(status_lines(), (Lines{k_stopping, k_idle}));
  EXPECT_EQ(arrangement(), before);
}

TEST_F(RecoveryTest, ALostRendererIsRestartedAtOnceAndOnlyItsNewSinkCounts) {
  run({mirror_group(1, target(0))});
  const auto old_sink = renderers.sinks[1];
  old_sink(renderer::RendererTopologyLost{});
  EXPECT_EQ(status_lines(), (Lines{k_restoring, k_running}));
  EXPECT_EQ(run_log("renderer-recovery"), Lines{"group 1: in-place attempt 1, desktop revision 0"});
  EXPECT_TRUE(run_log("desktop-state").empty());

  old_sink(renderer::RendererFrameRate{20});
  renderers.sinks[1](renderer::RendererFrameRate{30});
  EXPECT_EQ(settle(), Lines{"rate 1 30"}) << "the removed renderer's report is dropped";
}

TEST_F(RecoveryTest, UnsettledDisplaysAreRetriedUntilTheWindowCloses) {
  run({mirror_group(1, target(0))});
  lock();
  (void)settle();
  std::mutex mutex;
  std::vector<Instant> reads;
  std::uint32_t bump = 0;
  displays.set_query_hook(
      [&](std::vector<platform::PathInfo>& paths, std::vector<platform::ModeInfo>&) {
        std::lock_guard<std::mutex> held(mutex);
        reads.push_back(machine.clock().now());
        paths[0].target.refresh_rate.numerator += ++bump;  // a new listing every time
      });
  unlock();
  ASSERT_TRUE(wait_for(k_degraded_1));
  displays.set_query_hook(nullptr);

  EXPECT_EQ(run_log("renderer-recovery"),
            (Lines{"group 1: in-place attempt 1, desktop revision 2",
                   "group 1: in-place attempt 2, desktop revision 2",
                   "group 1: in-place attempt 3, desktop revision 2",
                   "group 1: in-place attempt 4, desktop revision 2"}));
  EXPECT_EQ(run_log("renderer-retry"), Lines(3, "group 1: " + k_unsettled));
  const std::string exceeded = "desktop recovery exceeded 30 seconds; last failure: " + k_unsettled;
  EXPECT_EQ(run_log("renderer-recovery-failed"), Lines{"group 1: " + exceeded});
  EXPECT_EQ(statuses().back().diagnostic, exceeded);
  EXPECT_TRUE(renderers.restarts.empty());

  // Each attempt polls every 500 ms; the first gives up at 7 s. Attempts follow a failure by
  // 500 ms, 1 s and 1.5 s, and the fourth is cut off 30 s after the first began.
  // Fifteen readings each for the first three attempts, twelve for the fourth, and one to see
  // whether the target is there to take the windows back.
  std::lock_guard<std::mutex> held(mutex);
  ASSERT_EQ(reads.size(), 58u);
  EXPECT_EQ(reads[14] - reads[0], Duration(7s));
  EXPECT_EQ(reads[15] - reads[0], Duration(7500ms));
  std::vector<Duration> later_starts;
  for (std::size_t i = 1; i < reads.size(); ++i) {
    EXPECT_GE(reads[i] - reads[i - 1], Duration(500ms));
    if (reads[i] - reads[i - 1] > 500ms) later_starts.push_back(reads[i] - reads[0]);
  }
  EXPECT_EQ(later_starts, (std::vector<Duration>{15500ms, 24000ms}));
  EXPECT_EQ(reads[56] - reads[0], Duration(29500ms));
  EXPECT_EQ(reads.back() - reads[0], Duration(30s));
}

TEST_F(RecoveryTest, ExhaustedRecordsStartOverWithTheNextDesktopChange) {
  run({mirror_group(1, target(0)), mirror_group(2, target(1))});
  using Outcome = RecoveryStart::Outcome;
  renderers.recovery_starts[1] = {{Outcome::AccessLost, "access lost", {}},
                                  {Outcome::AccessLost, "access lost", {}},
                                  {Outcome::AccessLost, "access lost", {}},
                                  {Outcome::AccessLost, "access lost", {}},
                                  {Outcome::Never, {}, {}}};
  renderers.sinks[1](renderer::RendererTopologyLost{});
  ASSERT_TRUE(wait_for(k_degraded_1));
  EXPECT_EQ(run_log("renderer-retry"), Lines(3, "group 1: group 1 first-frame: access lost"));
  EXPECT_EQ(run_log("renderer-recovery-failed"),
            Lines{"group 1: group 1 first-frame: access lost"});
  EXPECT_EQ(statuses().back().diagnostic, "group 1 first-frame: access lost");
  ASSERT_EQ(renderers.restarts.size(), 4u);
  // A second each to settle, then 500 ms, 1 s and 1.5 s after each failure.
  const Instant first = renderers.restarts[0].second;
  EXPECT_EQ(renderers.restarts[1].second - first, Duration(1500ms));
  EXPECT_EQ(renderers.restarts[2].second - first, Duration(3500ms));
  EXPECT_EQ(renderers.restarts[3].second - first, Duration(6000ms));

  // The desktop changes: both groups start over; the first one's renderer never shows a frame
  // this time, so its 30 seconds run out in its first attempt.
  lock();
  unlock();
  ASSERT_TRUE(wait_for(k_degraded_1, 2));
  EXPECT_EQ(run_log("renderer-recovery").back(), "group 2: in-place attempt 1, desktop revision 2");
  EXPECT_EQ(run_log("renderer-recovery-failed").back(),
            "group 1: desktop recovery exceeded 30 seconds; last failure: first frame not ready");
  EXPECT_EQ(renderers.restarts.at(5).first, 2u);
  EXPECT_EQ(renderers.restarts.at(4).first, 1u);
  EXPECT_EQ(run_log("renderer-recovered"),
            Lines{"group 2: first frame presented; virtual display retained"});

  lock();
  unlock();
  ASSERT_TRUE(wait_for(k_running));
  EXPECT_EQ(run_log("renderer-recovery").back(), "group 2: in-place attempt 1, desktop revision 4");
}

TEST_F(RecoveryTest, AGroupThatRanOutWhileItsTargetWasUnpluggedRunsAgainOnceItIsBack) {
  // The first re-aim finds the displays still moving: a passing failure, tried again.
  const std::string unread =
      "could not resolve window placement displays: display topology kept changing while it was "
      "read";
  windows.retarget_failures[1] = unread;
  run({mirror_group(1, target(0))});
  renderers.sinks[1](renderer::RendererTopologyLost{});
  ASSERT_TRUE(wait_for(k_running));
  EXPECT_EQ(status_lines(), (Lines{k_restoring, k_restoring, k_running}));
  EXPECT_EQ(run_log("renderer-retry"), Lines{"group 1: group 1 window-scanner: " + unread});

  // The target unplugged: every attempt waits for it in vain until the 30 seconds are up.
  auto unplugged = std::make_shared<std::atomic<bool>>(true);
  displays.set_query_hook(
      [unplugged](std::vector<platform::PathInfo>& paths, std::vector<platform::ModeInfo>&) {
        if (*unplugged) paths.erase(paths.begin());
      });
  renderers.sinks[1](renderer::RendererTopologyLost{});
  ASSERT_TRUE(wait_for(k_degraded_1));
  EXPECT_EQ(statuses().back().diagnostic,
            "desktop recovery exceeded 30 seconds; last failure: " + k_unsettled +
                "; the target display " + target(0) + " is not active");
  EXPECT_EQ(count("windows 1 restore"), 0u) << "no target to go back to";
  EXPECT_EQ(count("windows 1 park on " + target(1)), 1u) << "the physical display left";
  EXPECT_EQ(windows.windows.at(1), "parked");

  // Plugged back: the display change gives the group a new budget.
  *unplugged = false;
  desktop.change(desktop.state(), DesktopEventKind::DisplaysChanged);
  ASSERT_TRUE(wait_for(k_running));
  EXPECT_EQ(run_log("renderer-recovered").size(), 2u);
  // Re-aimed first, then onto their shifted places on the target, where its scanner takes them;
  // not by the stop's way back.
  const auto entries = journal.entries();
  const auto back = std::find(entries.begin(), entries.end(), "windows 1 return");
  ASSERT_NE(back, entries.end());
  EXPECT_TRUE(std::prev(back)->starts_with("windows 1 retarget"));
  EXPECT_EQ(count("windows 1 restore"), 0u);
  EXPECT_EQ(windows.windows.at(1), target(0));
  displays.set_query_hook(nullptr);
}

// The sim's own windows, through an unplug of a target that outlasts the recovery.
class ParkedWindowsTest : public RecoveryTest {
 protected:
  // A window of another program, restored at `normal`.
  platform::WindowHandle add_window(const platform::ScreenRect& normal, bool maximized = false) {
    platform::sim::SimForeignWindow described;
    described.normal = normal;
    described.maximized = maximized;
    return sim_windows.add_foreign_window(described);
  }
  platform::MonitorHandle monitor_of(const platform::ScreenRect& rect) {
    return sim_windows.monitor_from_rect(rect, platform::k_monitor_defaulttonull);
  }
  static platform::ScreenRect rect_of(const platform::sim::SimOutput& output) {
    return {output.position.x, output.position.y,
            output.position.x + static_cast<std::int32_t>(output.pels_width),
            output.position.y + static_cast<std::int32_t>(output.pels_height)};
  }
  // The monitor of the display `id`, or of the `n`th virtual display.
  platform::MonitorHandle display_monitor(const std::string& id) {
    for (const auto& output : displays.outputs()) {
      if (output.monitor_path == id) return monitor_of(rect_of(output));
    }
    return 0;
  }
  platform::MonitorHandle virtual_monitor(std::size_t n = 0) {
    for (const auto& output : displays.outputs()) {
      if (output.is_virtual && n-- == 0) return monitor_of(rect_of(output));
    }
    return 0;
  }
  bool comes_to(platform::WindowHandle window, platform::MonitorHandle monitor) {
    return zavo::testing::eventually(
        [&] { return sim_windows.monitor_from_window(window, 0) == monitor; });
  }
  platform::ScreenRect outer(platform::WindowHandle window) {
    return sim_windows.foreign_window(window)->outer;
  }
  static bool claimed(platform::WindowHandle window) {
    auto claims = window_migration::window_claims().lock();
    return std::any_of(claims->begin(), claims->end(),
                       [&](const auto& claim) { return claim.window.hwnd == window; });
  }
  // Unplugs output `index`, and reports its mirror lost until the attempts run out.
  void unplug_until_degraded(std::size_t index, const std::string& degraded = k_degraded_1,
                             std::uint32_t group = 1) {
    displays.remove_output(index);
    // Time for the scanners, threads of their own, to find the layout changed.
    std::this_thread::sleep_for(500ms);
    renderers.sinks[group](renderer::RendererTopologyLost{});
    ASSERT_TRUE(wait_for(degraded));
  }
  // Stops the run: what it reported.
  std::string stop() {
    request_stop(client());
    EXPECT_TRUE(ui->wait_for([](const std::vector<ControllerUpdate>& updates) {
      return std::any_of(updates.begin(), updates.end(), [](const ControllerUpdate& update) {
        return describe(update).starts_with("Stopped: ");
      });
    }));
    return statuses().back().diagnostic;
  }

  platform::sim::SimWindowManager& sim_windows = platform::sim::attach_window_manager(machine);
};

struct Return {
  const char* name;
  std::int32_t x;
  std::int32_t y;
};
void PrintTo(const Return& back, std::ostream* out) {
  *out << back.name;
}

class TargetBackTest : public ParkedWindowsTest, public ::testing::WithParamInterface<Return> {};

TEST_P(TargetBackTest, WindowsWaitInSightAndGoBackToTheTargetWhereverItReturns) {
  use_scanned_desktop_windows();
  const platform::ScreenRect normal{2660, 100, 3460, 700};  // on the 1920x1080 target
  const auto window = add_window(normal);
  const auto maximized = add_window({2760, 200, 3560, 800}, true);
  const std::string target_id = target(1);
  run({mirror_group(1, target_id)});
  ASSERT_TRUE(comes_to(window, virtual_monitor()));
  ASSERT_TRUE(comes_to(maximized, virtual_monitor()));

  // Unplugged until its recovery runs out: the windows wait on the primary display, centred in
  // its work area (1440 high, the taskbar's 40 below).
  unplug_until_degraded(1);
  EXPECT_EQ(outer(window), (platform::ScreenRect{880, 400, 1680, 1000}));
  EXPECT_EQ(sim_windows.monitor_from_window(maximized, 0), display_monitor(target(0)));

  // Plugged back, where it was or elsewhere: the group runs, and the windows went onto the
  // target, whose scanner took them onto the virtual display again; the migration still holds
  // them.
  const Return& back = GetParam();
  displays.add_physical(
      {.name = "Sim Display 24", .device_path = target_id, .x = back.x, .y = back.y});
  desktop.change(desktop.state(), DesktopEventKind::DisplaysChanged);
  ASSERT_TRUE(wait_for(k_running));
  ASSERT_NE(display_monitor(target_id), 0u);
  EXPECT_TRUE(comes_to(window, virtual_monitor()));
  EXPECT_TRUE(comes_to(maximized, virtual_monitor()));
  EXPECT_TRUE(claimed(window) && claimed(maximized));
  EXPECT_EQ(run_log("renderer-recovery-failed").size(), 1u);

  // The stop puts them back at their places on the target, wherever that stands now, and has
  // nothing to report.
  EXPECT_EQ(stop(), "");
  const platform::MonitorHandle home = display_monitor(target_id);
  ASSERT_NE(home, 0u);
  EXPECT_EQ(sim_windows.monitor_from_window(window, 0), home);
  EXPECT_EQ(sim_windows.monitor_from_window(maximized, 0), home);
  EXPECT_TRUE(sim_windows.foreign_window(maximized)->window.maximized);
  platform::ScreenRect target_rect{};
  for (const auto& output : displays.outputs()) {
    if (output.monitor_path == target_id) target_rect = rect_of(output);
  }
  EXPECT_EQ(outer(window), (platform::ScreenRect{target_rect.left + 100, target_rect.top + 100,
                                                 target_rect.left + 900, target_rect.top + 700}));
}

INSTANTIATE_TEST_SUITE_P(Places, TargetBackTest,
                         ::testing::Values(Return{"WhereItWas", 2560, 0},
                                           Return{"BelowTheDesk", 0, 1440},
                                           Return{"LeftOfTheDesk", -1920, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParkedWindowsTest, WindowsWaitOffTheTargetsOfOtherGroupsAndTheStopIsClean) {
  use_scanned_desktop_windows();
  const std::string third_id = "\\\\?\\DISPLAY#SIM0009#9";
  displays.add_physical({.name = "Sim Display 3", .device_path = third_id, .x = 4480});
  const platform::ScreenRect first_normal{100, 100, 900, 700};
  const auto first = add_window(first_normal);
  const auto second = add_window({2660, 100, 3460, 700});
  run({mirror_group(1, target(0)), mirror_group(2, target(1))});
  ASSERT_TRUE(comes_to(first, virtual_monitor(0)));
  ASSERT_TRUE(comes_to(second, virtual_monitor(1)));

  // The second group's target goes: its window waits on the third display, not on the primary
  // that the first group mirrors onto, and that group's scanner leaves it there.
  unplug_until_degraded(1, "Degraded: Output 2 needs attention 100", 2);
  EXPECT_EQ(sim_windows.monitor_from_window(second, 0), display_monitor(third_id));
  const platform::ScreenRect waiting = outer(second);
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(outer(second), waiting);

  // The stop finds the second target still gone: its window goes to the primary, the first
  // group's back where it was.
  EXPECT_EQ(stop(), "");
  EXPECT_EQ(outer(first), first_normal);
  EXPECT_EQ(sim_windows.monitor_from_window(second, 0), display_monitor(target(0)));
}

// The primary is the target that goes, and Windows may make the virtual display primary.
class PrimaryGoneTest : public ParkedWindowsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PrimaryGoneTest, WindowsWaitOnAPhysicalDisplay) {
  // Without a scanner: nothing else reads the displays while the test moves one by hand.
  use_desktop_windows();
  const auto window = add_window({100, 100, 900, 700});
  const std::string side_id = target(1);
  run({mirror_group(1, target(0))});
  ASSERT_TRUE(comes_to(window, virtual_monitor()));
  displays.remove_output(0);
  if (GetParam()) {
    for (auto& output : displays.outputs()) {
      if (output.is_virtual) output.position = {0, 0};
    }
  }
  std::this_thread::sleep_for(500ms);
  renderers.sinks[1](renderer::RendererTopologyLost{});
  ASSERT_TRUE(wait_for(k_degraded_1));
  // Centred on the 1920x1080 side display, which has no taskbar.
  EXPECT_EQ(sim_windows.monitor_from_window(window, 0), display_monitor(side_id));
  EXPECT_EQ(outer(window), (platform::ScreenRect{3120, 240, 3920, 840}));
  EXPECT_EQ(stop(), "");
}

INSTANTIATE_TEST_SUITE_P(Primaries, PrimaryGoneTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "AVirtualDisplayMadePrimary" : "NoPrimary");
});

TEST_F(ParkedWindowsTest, AWindowMovedWhileItWaitsStaysWhereTheUserPutIt) {
  use_scanned_desktop_windows();
  const auto window = add_window({2660, 100, 3460, 700});
  run({mirror_group(1, target(1))});
  ASSERT_TRUE(comes_to(window, virtual_monitor()));
  unplug_until_degraded(1);
  ASSERT_TRUE(sim_windows.set_window_pos(window, 0, 100, 200, 800, 600, 0));
  // A lock and unlock, then a display change: each starts the recovery over, in vain.
  lock();
  unlock();
  ASSERT_TRUE(wait_for(k_degraded_1, 2));
  EXPECT_EQ(outer(window), (platform::ScreenRect{100, 200, 900, 800}));
  desktop.change(desktop.state(), DesktopEventKind::DisplaysChanged);
  ASSERT_TRUE(wait_for(k_degraded_1, 3));
  EXPECT_EQ(outer(window), (platform::ScreenRect{100, 200, 900, 800}));
  EXPECT_EQ(stop(), "");
}

TEST_F(RecoveryTest, ADesktopChangeWhileTheDisplaysSettleWaitsForTheNewDesktop) {
  run({mirror_group(1, target(0))});
  lock();
  (void)settle();
  // A user switch 600 ms into the attempt: capture stays allowed, the revision moves on. The
  // clock keeps its listener after the test.
  const Instant switch_at = machine.clock().now() + 600ms;
  auto switched = std::make_shared<std::atomic<bool>>(false);
  machine.clock().on_advance([this, switch_at, switched] {
    if (!*switched && machine.clock().now() >= switch_at && !switched->exchange(true)) {
      desktop.change({true, 3}, DesktopEventKind::Switched);
    }
  });
  unlock();
  ASSERT_TRUE(wait_for(k_running));
  EXPECT_EQ(run_log("renderer-wait-desktop"),
            Lines{"group 1: recovery interrupted by desktop transition"});
  EXPECT_EQ(run_log("renderer-recovery"),
            (Lines{"group 1: in-place attempt 1, desktop revision 2",
                   "group 1: in-place attempt 1, desktop revision 3"}))
      << "the interruption is no failure: the attempts start over";
  EXPECT_TRUE(run_log("renderer-retry").empty());
  EXPECT_EQ(renderers.restarts.size(), 1u);
}

TEST_F(RecoveryTest, GroupsDueTogetherGoOneAtATimeSmallerIdFirst) {
  run({mirror_group(2, target(0)), stream_group(3), mirror_group(1, target(1))});
  lock();
  EXPECT_EQ(status_lines(), Lines{k_waiting});
  unlock();
  ASSERT_TRUE(wait_for(k_running));
  EXPECT_EQ(status_lines(), (Lines{k_restoring, k_restoring, k_running}))
      << "one attempt per iteration; the stream-only group was never queued";
  EXPECT_EQ(run_log("renderer-recovery"),
            (Lines{"group 1: in-place attempt 1, desktop revision 2",
                   "group 2: in-place attempt 1, desktop revision 2"}));
  EXPECT_TRUE(run_log("renderer-recovery-failed").empty());
}

TEST_F(RecoveryTest, AStopDuringAnAttemptReportsItsFinalErrorWithTheStop) {
  run({mirror_group(1, target(0))});
  const ControllerClient stopper = client();
  renderers.recovery_starts[1] = {
      {RecoveryStart::Outcome::Failed, "device hung", [stopper] { request_stop(stopper); }}};
  renderers.sinks[1](renderer::RendererTopologyLost{});
  ASSERT_TRUE(wait_for("Stopped: Cleanup completed with errors 000"));
  const auto shown = statuses();
  Lines lines;
  for (const auto& status : shown) lines.push_back(describe({status}));
  EXPECT_EQ(lines, (Lines{k_restoring, k_stopping, "Stopped: Cleanup completed with errors 000"}));
  EXPECT_EQ(shown.back().diagnostic, "group 1 first-frame: device hung");
  EXPECT_EQ(run_log("first-frame"), Lines(2, "group 1 first-frame: device hung"))
      << "when it was kept, and with the stop";
  EXPECT_TRUE(run_log("renderer-recovery-failed").empty());
  EXPECT_FALSE(gate_exists());
}

// The real renderer host, its mirror counting frames, on a clock that a ticker moves 10 ms per
// millisecond of real time.
TEST_F(RecoveryTest, ThroughTheRendererHost) {
  platform::sim::attach_window_manager(machine);
  renderer::MirrorRendererHost host(renderer::RendererServices{
      &machine.platform(), &input::inactive_mirror_input(),
      renderer::stand_in_render_mirror(machine.clock(), {0s, 60, std::nullopt, {}})});
  services.renderers = &host;
  machine.clock().set_auto_advance(false);
  std::atomic<bool> ticking{true};
  std::thread ticker([&] {
    while (ticking) {
      machine.advance(10ms);
      std::this_thread::sleep_for(1ms);
    }
  });

  run({mirror_group(1, target(0))});
  lock();
  ASSERT_TRUE(wait_for(k_waiting));
  unlock();
  ASSERT_TRUE(wait_for(k_running));
  (void)ui->take();
  ASSERT_TRUE(ui->wait_for([](const std::vector<ControllerUpdate>& updates) {
    return std::any_of(updates.begin(), updates.end(), [](const ControllerUpdate& update) {
      return describe(update).starts_with("rate 1 ");
    });
  })) << "the restarted renderer reports through the group";
  EXPECT_EQ(run_log("renderer-recovered"),
            Lines{"group 1: first frame presented; virtual display retained"});
  request_stop(client());
  ASSERT_TRUE(wait_for(k_idle));
  EXPECT_FALSE(gate_exists());

  shutdown_controller(std::move(*handle));
  handle.reset();
  ticking = false;
  ticker.join();
}

}  // namespace
}  // namespace zavo::controller
