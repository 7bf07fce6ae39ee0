// The desktop monitor on the simulated machine: what it publishes in its word, logs and tells
// the controller for each session, power and desktop change, its re-probes on the virtual
// clock, its set-up and teardown and their failures, and an idle monitor.
#include "controller/desktop/monitor_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "controller/controller.h"
#include "controller/desktop/events.h"
#include "controller/ui_update_queue.h"
#include "platform/session_events.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_kernel.h"
#include "platform/sim/sim_session_events.h"
#include "platform/sim/sim_window_manager.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/posix/thread_stats.h"
#include "support/session_fixture.h"

namespace zavo::controller {
namespace {

using namespace std::chrono_literals;
namespace sim = platform::sim;
using Kind = DesktopEventKind;
using platform::sim::FaultOperation;

constexpr platform::Win32Error k_denied = platform::k_error_access_denied;
// The number is the Win32 code in HRESULT form: code 5 in the low word under the prefix 0x8007
// gives 0x80070005.
constexpr const char* k_denied_text = "Access is denied. (0x80070005)";

using zavo::testing::eventually;

// Skips the first `from` records of this module and stage. A `from` at or past the end gives an
// empty list, because the loop never runs.
std::vector<std::string> messages_of(std::string_view module, std::string_view stage,
                                     std::size_t from) {
  std::vector<std::string> out;
  const auto records = config::testing::logged(module, stage);
  for (std::size_t i = from; i < records.size(); ++i) out.push_back(records[i].message);
  return out;
}

// The tests inject events from their own thread while the monitor handles them on another. A test
// therefore waits with quiet() after an injection before it reads the state, the messages or the
// log.
class DesktopMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config::testing::start_logging();
    // With the clock held still, the recheck timer fires only when a test advances time, so probes
    // can be counted exactly.
    machine.clock().set_auto_advance(false);
    // Whatever the capture already holds at set-up is counted here and skipped later, so records()
    // shows this test's records alone.
    first_record = config::testing::logged("desktop-monitor", "desktop-state").size();
  }

  // Makes a new channel for each start, so messages left from an earlier start are dropped with
  // the old receiver. The receiver is stored before the start because a set-up that fails also
  // sends a message.
  Result<std::unique_ptr<DesktopMonitorHandle>> try_start() {
    auto [sender, receiver] = make_channel<ControllerMessage>();
    controller.emplace(std::move(receiver));
    return start_desktop_monitor(machine.platform(), std::move(sender));
  }
  void start() {
    auto started = try_start();
    ASSERT_TRUE(started) << started.error();
    monitor = std::move(*started);
    ASSERT_TRUE(quiet());
  }
  // Gives the handle away. state() reads through that handle, so a test must not call it after
  // this until start() has run again.
  void stop() { stop_desktop_monitor(std::move(monitor)); }

  // The monitor is back in its wait with nothing left to handle.
  bool quiet() {
    // Polls because the monitor gets back to its wait in its own time. The result is false if that
    // doesn't happen before the helper gives up, which callers turn into a test failure.
    return eventually([&] { return windows.idle_waiters() == 1; });
  }
  // One load yields both the capture flag and the revision, so the pair always belongs to the same
  // moment.
  DesktopState state() const { return desktop_state_from_word(monitor->state_word().load()); }
  // What reached the controller so far.
  std::vector<Kind> told() {
    // Drains the channel: each message is returned once, and a later call shows just what came
    // since. std::get throws if the message is anything but a desktop event, which fails the test.
    std::vector<Kind> out;
    while (auto message = controller->try_recv()) {
      out.push_back(std::get<ControllerMessage::DesktopEvent>(message->value).kind);
    }
    return out;
  }
  std::vector<std::string> records() { return records_since(0); }
  // The records after the first `count` of this test.
  std::vector<std::string> records_since(std::size_t count) {
    return messages_of("desktop-monitor", "desktop-state", first_record + count);
  }
  std::uint64_t probes() {
    // Calls to this API stand for probes of the input desktop. Tests compare the count before and
    // after an event to see whether the monitor asked again.
    return machine.faults().calls(sim::k_fault_get_user_object_information);
  }
  platform::WindowHandle window() {
    // Matches by prefix because the class name ends in the monitor's thread id, which differs from
    // run to run. Returns 0 when no such window exists, and the teardown checks rely on that.
    for (const auto& w : windows.windows()) {
      if (w.class_name.starts_with("ZAVO.DesktopMonitor.")) return w.handle;
    }
    return 0;
  }
  // Nothing of the monitor is left on the machine.
  void expect_torn_down() {
    EXPECT_EQ(window(), 0u);
    // The class is checked apart from the window because a registered class can outlive the
    // windows made from it.
    for (const auto& name : windows.class_names()) {
      EXPECT_FALSE(name.starts_with("ZAVO.DesktopMonitor.")) << name;
    }
    EXPECT_TRUE(session.session_windows().empty());
    EXPECT_TRUE(session.power_windows().empty());
    EXPECT_TRUE(session.hooks().empty());
  }
  // A lock, and an unlock while the input desktop is still elsewhere.
  bool unlock_onto_an_unusable_desktop() {
    // Code 7 locks and 8 unlocks. The input desktop is taken away between them, so the probe that
    // the unlock triggers already finds it unusable and the recheck timer is armed.
    session.session_change(7);
    if (!quiet()) return false;
    session.set_input_desktop(false);
    session.session_change(8);
    return quiet();
  }
  // Moves the clock by one recheck period and waits for the monitor to be done with it.
  bool tick() {
    // Advancing by exactly one period lets the timer fire at most once per call, so one tick means
    // at most one re-probe.
    machine.advance(500ms);
    return quiet();
  }

  // Members are destroyed in reverse order. With the machine first, the handle and the receiver go
  // before it in tests that end without stop(), and the two references into it are bound after it
  // exists.
  sim::Machine machine;
  sim::SimWindowManager& windows = sim::attach_window_manager(machine);
  sim::SimSessionEvents& session = sim::attach_session_events(machine);
  std::optional<Receiver<ControllerMessage>> controller;
  std::unique_ptr<DesktopMonitorHandle> monitor;
  std::size_t first_record = 0;
};

TEST_F(DesktopMonitorTest, SetsUpItsHiddenWindowQuietlyAndTearsItAllDownAtStop) {
  start();
  // The revision starts at 0, and the successful first probe neither raises it nor sends or logs
  // anything.
  EXPECT_EQ(state(), (DesktopState{true, 0}));
  EXPECT_TRUE(told().empty());
  EXPECT_TRUE(records().empty()) << "the first probe is the baseline";

  const auto w = windows.window(window());
  ASSERT_TRUE(w);
  // The thread id is read back from the window's owner, which also proves that the window belongs
  // to the thread named in its class.
  EXPECT_EQ(w->class_name, "ZAVO.DesktopMonitor." +
                               to_decimal(windows.window_thread_process_id(w->handle).thread_id));
  EXPECT_EQ(w->title, "ZAVO Desktop Monitor");
  EXPECT_EQ(w->ex_style, platform::k_ws_ex_noactivate | platform::k_ws_ex_toolwindow);
  EXPECT_EQ(w->style, platform::k_ws_popup);
  EXPECT_EQ(std::vector<std::int32_t>({w->x, w->y, w->width, w->height}),
            std::vector<std::int32_t>({0, 0, 0, 0}));
  EXPECT_EQ(w->parent, 0u);
  EXPECT_EQ(session.session_windows(), std::vector<platform::WindowHandle>{w->handle});
  EXPECT_EQ(session.power_windows(), std::vector<platform::WindowHandle>{w->handle});
  ASSERT_EQ(session.hooks().size(), 1u);
  const auto hook = session.hooks().front();
  // Equal minimum and maximum limit the hook to the desktop switch event. Zero for process and
  // thread means it listens to all of them, and flags of 0 ask for delivery out of context,
  // through the monitor's own message loop.
  EXPECT_EQ(std::vector<std::uint32_t>(
                {hook.event_min, hook.event_max, hook.process_id, hook.thread_id, hook.flags}),
            std::vector<std::uint32_t>({0x20, 0x20, 0, 0, 0}));
  EXPECT_TRUE(windows.timers(w->handle).empty()) << "capture is allowed";

  // The stop ends the wait at once and undoes every step.
  stop();
  expect_torn_down();
  // An ordinary stop is silent towards the controller; MonitorFailed is for failures.
  EXPECT_TRUE(told().empty());
}

// The revision counts interruptions, not changes: the lock takes it from 0 to 1 as capture is
// lost, the disconnect on top leaves it, and the unlock restores capture with the revision still
// at 1.
TEST_F(DesktopMonitorTest, LockAndUnlockInterruptCaptureOnce) {
  start();
  session.session_change(7);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(state(), (DesktopState{false, 1}));
  EXPECT_EQ(told(), std::vector<Kind>{Kind::Locked});
  EXPECT_TRUE(windows.timers(window()).empty()) << "nothing to look for while locked";

  const std::uint64_t before = probes();
  session.session_change(2);  // a disconnect on top: already inactive, nothing grows
  ASSERT_TRUE(quiet());
  EXPECT_EQ(probes(), before) << "a lock is a failed probe without asking";
  EXPECT_EQ(state(), (DesktopState{false, 1}));

  session.session_change(8);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(state(), (DesktopState{true, 1}));
  // told() was emptied after the lock, so this also shows that the disconnect in between sent
  // nothing.
  EXPECT_EQ(told(), std::vector<Kind>{Kind::Unlocked});
  EXPECT_TRUE(windows.timers(window()).empty());
  EXPECT_EQ(records(), (std::vector<std::string>{"Locked: capture_allowed=false, revision=1",
                                                 "Unlocked: capture_allowed=true, revision=1"}));
}

TEST_F(DesktopMonitorTest, UnlockOntoAnUnusableDesktopReprobesTenTimesHalfASecondApart) {
  start();
  ASSERT_TRUE(unlock_onto_an_unusable_desktop());
  EXPECT_EQ(state(), (DesktopState{false, 1}));
  EXPECT_EQ(told(), std::vector<Kind>{Kind::Locked}) << "the unlock changed nothing visible";
  EXPECT_EQ(windows.timers(window()), std::vector<std::uintptr_t>{1});

  // Read after the unlock's own probe, so the ten counted below are the timer's alone. They span
  // 10 times 500 ms, or five seconds of virtual time.
  const std::uint64_t armed_at = probes();
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(tick());
    EXPECT_EQ(probes(), armed_at + i);
  }
  EXPECT_TRUE(windows.timers(window()).empty()) << "the spent budget stops the timer";
  ASSERT_TRUE(tick());
  ASSERT_TRUE(tick());
  EXPECT_EQ(probes(), armed_at + 10) << "ticks past the budget are ignored";
  EXPECT_EQ(state(), (DesktopState{false, 1}));
  EXPECT_TRUE(told().empty());
  // The single record is the lock's. An unlock or re-probe that leaves the state as it was writes
  // none.
  EXPECT_EQ(records().size(), 1u);
}

TEST_F(DesktopMonitorTest, ADesktopBackWithoutNoticeIsFoundAtTheNextTick) {
  start();
  ASSERT_TRUE(unlock_onto_an_unusable_desktop());
  // Two re-probes fail first, and the third finds the desktop. It is reported as Rechecked because
  // the timer found it, and the revision stays at 1 because regaining capture is no interruption.
  ASSERT_TRUE(tick());
  ASSERT_TRUE(tick());
  session.set_input_desktop(true);
  ASSERT_TRUE(tick());
  EXPECT_EQ(state(), (DesktopState{true, 1}));
  EXPECT_EQ(told(), (std::vector<Kind>{Kind::Locked, Kind::Rechecked}));
  EXPECT_EQ(records().back(), "Rechecked: capture_allowed=true, revision=1");
  EXPECT_TRUE(windows.timers(window()).empty());
}

// The event's time identifies a switch: 1000 raises the revision to 1, 1000 again is a repeat and
// leaves it, and 1016 raises it to 2. Capture stays allowed throughout, so a switch counts as an
// interruption even when the new desktop is usable.
TEST_F(DesktopMonitorTest, OnlyANewSwitchTimeIsANewSwitch) {
  start();
  session.desktop_switch(1000);
  ASSERT_TRUE(quiet());
  session.desktop_switch(1000);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(state(), (DesktopState{true, 1}));
  session.desktop_switch(1016);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(state(), (DesktopState{true, 2}));
  EXPECT_EQ(told(), (std::vector<Kind>{Kind::Switched, Kind::Switched}));
  EXPECT_EQ(records(), (std::vector<std::string>{"Switched: capture_allowed=true, revision=1",
                                                 "Switched: capture_allowed=true, revision=2"}));

  // A switch onto a desktop without input (a consent prompt) loses capture and re-probes.
  session.set_input_desktop(false);
  session.desktop_switch(2000);
  ASSERT_TRUE(quiet());
  // The switch and the loss of capture come together and count once, from 2 to 3.
  EXPECT_EQ(state(), (DesktopState{false, 3}));
  EXPECT_EQ(windows.timers(window()), std::vector<std::uintptr_t>{1});
}

TEST_F(DesktopMonitorTest, SessionCodesOutsideTheTableQueueNothing) {
  start();
  // Locking first makes a wrongly queued unlock visible, since it would cause a probe and bring
  // capture back. Code 15 then does exactly that.
  session.session_change(7);
  ASSERT_TRUE(quiet());
  const std::uint64_t before = probes();
  // These are the codes in neither list of the message table, with 0x1000 added as one far beyond
  // its range.
  for (std::uint32_t code : {0u, 9u, 10u, 11u, 12u, 13u, 14u, 16u, 17u, 0x1000u}) {
    session.session_change(code);
    ASSERT_TRUE(quiet());
    EXPECT_EQ(probes(), before) << "code " << code;
  }
  EXPECT_EQ(state(), (DesktopState{false, 1}));
  session.session_change(15);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(state(), (DesktopState{true, 1}));
  EXPECT_EQ(told(), (std::vector<Kind>{Kind::Locked, Kind::Unlocked}));
}

TEST_F(DesktopMonitorTest, SuspendRaisesTheRevisionAndEveryResumeProbesAgain) {
  start();
  std::uint64_t revision = 0;
  // Each round suspends and wakes with a different resume code. The revision grows by one per
  // round, at the suspend, so it is 3 after the loop.
  for (std::uint32_t resume : {6u, 7u, 18u}) {
    SCOPED_TRACE(resume);
    session.power_broadcast(4);
    ASSERT_TRUE(quiet());
    EXPECT_EQ(state(), (DesktopState{false, ++revision}));
    // Both broadcasts are left to the one wait below. Neither may change the state, and the list
    // at the end of the round shows that neither sent a message.
    session.power_broadcast(4);  // still asleep: no second interruption
    session.power_broadcast(10);
    ASSERT_TRUE(quiet());
    EXPECT_EQ(state(), (DesktopState{false, revision}));
    const std::uint64_t before = probes();
    session.power_broadcast(resume);
    ASSERT_TRUE(quiet());
    // One resume means one probe, and as it succeeds, no re-probes follow.
    EXPECT_EQ(probes(), before + 1);
    EXPECT_EQ(state(), (DesktopState{true, revision}));
    EXPECT_EQ(told(), (std::vector<Kind>{Kind::Suspended, Kind::Resumed}));
  }
  // Waking onto a desktop without input arms the re-probes.
  session.power_broadcast(4);
  ASSERT_TRUE(quiet());
  session.set_input_desktop(false);
  session.power_broadcast(18);
  ASSERT_TRUE(quiet());
  // Here the revision is 4: the suspend raised it, and the failed probe on waking adds nothing
  // because capture was already lost.
  EXPECT_EQ(state(), (DesktopState{false, revision + 1}));
  EXPECT_EQ(windows.timers(window()), std::vector<std::uintptr_t>{1});
}

TEST_F(DesktopMonitorTest, ClosingTheHiddenWindowDoesNothing) {
  start();
  const auto handle = window();
  // The close message is answered without destroying the window. The lock afterwards shows that
  // the same window still receives notifications.
  ASSERT_TRUE(windows.inject_close(handle));
  ASSERT_TRUE(quiet());
  EXPECT_EQ(window(), handle);
  EXPECT_TRUE(told().empty());
  session.session_change(7);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(told(), std::vector<Kind>{Kind::Locked});
}

TEST_F(DesktopMonitorTest, ADisplayChangeIsPassedOnWithoutTouchingTheDesktopState) {
  start();
  const DesktopState before = state();
  // Taken before the broadcast to show that a display change reaches the controller without a
  // probe, a log record or a new revision.
  const auto probed = probes();
  windows.broadcast_display_change(32, 1920, 1080);
  ASSERT_TRUE(quiet());
  EXPECT_EQ(told(), std::vector<Kind>{Kind::DisplaysChanged});
  EXPECT_EQ(state(), before);
  EXPECT_EQ(probes(), probed);
  EXPECT_TRUE(records().empty());
}

TEST_F(DesktopMonitorTest, AFailedProbeCountsAsNoInputAndTheMonitorGoesOn) {
  struct Case {
    FaultOperation call;
    std::string text;
  };
  const Case cases[] = {
      {sim::k_fault_get_thread_desktop, std::string("GetThreadDesktop failed: ") + k_denied_text},
      {sim::k_fault_get_user_object_information,
       std::string("GetUserObjectInformationW(UOI_IO) failed: ") + k_denied_text},
  };
  start();
  std::uint64_t revision = 0;
  // Each switch needs a time of its own, here 100 and then 101. A repeated time would be ignored
  // as the same switch.
  std::uint32_t time = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // One failure is enough: the switch's probe uses it up, so the timer's probe at the next tick
    // succeeds and restores capture.
    machine.faults().fail(c.call, 1, k_denied);
    session.desktop_switch(time++);
    ASSERT_TRUE(quiet());
    revision += 1;  // once, for the new switch and the lost capture together
    EXPECT_EQ(state(), (DesktopState{false, revision}));
    const auto logged = records();
    ASSERT_GE(logged.size(), 2u);
    // The order is fixed: the failing call is logged first, then the state that follows from it.
    EXPECT_EQ(logged[logged.size() - 2], c.text);
    EXPECT_EQ(logged.back(), "Switched: capture_allowed=false, revision=" + to_decimal(revision));
    EXPECT_EQ(windows.timers(window()), std::vector<std::uintptr_t>{1});
    ASSERT_TRUE(tick());
    EXPECT_EQ(state(), (DesktopState{true, revision})) << "the next probe answers";
  }
  EXPECT_EQ(told(),
            (std::vector<Kind>{Kind::Switched, Kind::Rechecked, Kind::Switched, Kind::Rechecked}));
}

// Each set-up step that fails: its text as the start's error and on the log, the controller
// told, and what the earlier steps did undone.
TEST_F(DesktopMonitorTest, EverySetUpFailureIsReportedAndUndone) {
  struct Case {
    FaultOperation call;
    std::string text;
    bool unusable_desktop = false;  // so that the set-up arms the recheck timer
  };
  const Case cases[] = {
      {sim::k_fault_get_module_handle, "GetModuleHandleW(desktop monitor)"},
      {sim::k_fault_register_class, "RegisterClassW(desktop monitor)"},
      {sim::k_fault_create_window, "CreateWindowExW(desktop monitor)"},
      {sim::k_fault_wts_register, "WTSRegisterSessionNotification"},
      {sim::k_fault_register_suspend_resume, "RegisterSuspendResumeNotification"},
      {sim::k_fault_set_win_event_hook, "SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH)"},
      {sim::k_fault_set_timer, "SetTimer(desktop recheck)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // SetTimer is reached during set-up only if the first probe finds no input, so that row starts
    // with an unusable desktop. The other rows need a usable one and restore it here.
    session.set_input_desktop(!c.unusable_desktop);
    machine.faults().fail(c.call, 1, k_denied);
    // Counts the records of earlier rows, so that the failure text must be the one record this row
    // adds.
    const std::size_t from = records().size();
    auto started = try_start();
    const std::string expected = c.text + " failed: " + k_denied_text;
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), expected);
    EXPECT_EQ(records_since(from), std::vector<std::string>{expected});
    // try_start() made a new channel, so this list holds this row's message alone. A failed set-up
    // is thus reported twice over, as the returned error and to the controller.
    EXPECT_EQ(told(), std::vector<Kind>{Kind::MonitorFailed});
    expect_torn_down();
    machine.faults().clear();
  }
  // The event is checked apart from the table, for the returned error alone.
  machine.faults().fail(sim::k_kernel_create_event, 1, k_denied);
  auto started = try_start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), std::string("CreateEventW(desktop monitor) failed: ") + k_denied_text);
}

// The wait or the recheck timer failing once the monitor runs.
TEST_F(DesktopMonitorTest, AFailureAfterStartUpStopsCaptureAndTellsTheController) {
  struct Case {
    FaultOperation call;
    std::string text;
  };
  const Case cases[] = {
      {sim::k_fault_wait, "MsgWaitForMultipleObjectsEx(desktop monitor)"},
      {sim::k_fault_set_timer, "SetTimer(desktop recheck)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The previous round left the input desktop unusable, and this round must start with capture
    // allowed and no timer armed.
    session.set_input_desktop(true);
    start();
    // Times 10 and 20 serve in both rounds. The second round's 10 still counts as new because each
    // start begins without a last switch time.
    session.desktop_switch(10);
    ASSERT_TRUE(quiet());
    session.set_input_desktop(false);
    machine.faults().fail(c.call, 1, k_denied);
    // The wait fails on the way back; the timer when this switch arms it.
    session.desktop_switch(20);
    // The vanished window shows that the monitor has torn itself down, without any stop from the
    // test.
    ASSERT_TRUE(eventually([&] { return window() == 0; }));
    // The thread tears down first and reports after: the report is the last thing it sends.
    std::vector<Kind> heard;
    // told() removes what it returns, so each poll adds to the list. Otherwise, kinds read in an
    // early poll would be missing from the comparison below.
    ASSERT_TRUE(eventually([&] {
      for (const Kind kind : told()) heard.push_back(kind);
      return !heard.empty() && heard.back() == Kind::MonitorFailed;
    }));
    EXPECT_EQ(records().back(), c.text + " failed: " + k_denied_text);
    EXPECT_FALSE(state().capture_allowed);
    EXPECT_EQ(heard, (std::vector<Kind>{Kind::Switched, Kind::Switched, Kind::MonitorFailed}));
    // The thread has ended by itself, but the handle still has to be given back, and stopping must
    // work in that state too.
    stop();
    expect_torn_down();
    machine.faults().clear();
  }
}

TEST_F(DesktopMonitorTest, ATeardownStepThatFailsIsLoggedAndTheRestStillRun) {
  struct Case {
    FaultOperation call;
    std::vector<std::string> logged;
  };
  const std::string failed = std::string(" failed: ") + k_denied_text;
  // A failed DestroyWindow is the one row with two records: the class still has a window, so
  // unregistering it fails as well, with an error of its own.
  const Case cases[] = {
      {sim::k_fault_unhook_win_event, {"UnhookWinEvent" + failed}},
      {sim::k_fault_unregister_suspend_resume, {"UnregisterSuspendResumeNotification" + failed}},
      {sim::k_fault_wts_unregister, {"WTSUnRegisterSessionNotification" + failed}},
      {sim::k_fault_destroy_window,
       {"DestroyWindow(desktop monitor)" + failed,
        "UnregisterClassW(desktop monitor) failed: 0x80070584"}},
      {sim::k_fault_unregister_class, {"UnregisterClassW(desktop monitor)" + failed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged.front());
    start();
    const auto handle = window();
    // A hook left by an earlier row stays in the list, so the newest is this round's. That is also
    // why the checks below look for this round's handles and not for empty lists.
    const auto hook = session.hooks().back().handle;
    const std::size_t from = records().size();
    machine.faults().fail(c.call, 1, k_denied);
    stop();
    EXPECT_EQ(records_since(from), c.logged);
    // Only the failed step's registration is left; a window whose destroy failed goes with its
    // thread.
    auto has = [](const auto& list, auto value) {
      return std::find(list.begin(), list.end(), value) != list.end();
    };
    // Each comparison holds both ways: the registration remains in the row whose step failed and
    // is gone in all the others.
    EXPECT_EQ(has(session.session_windows(), handle), c.call == sim::k_fault_wts_unregister);
    EXPECT_EQ(has(session.power_windows(), handle),
              c.call == sim::k_fault_unregister_suspend_resume);
    bool hooked = false;
    for (const auto& h : session.hooks()) hooked = hooked || h.handle == hook;
    EXPECT_EQ(hooked, c.call == sim::k_fault_unhook_win_event);
    EXPECT_EQ(window(), 0u);
    machine.faults().clear();
  }
}

TEST_F(DesktopMonitorTest, AStopWhoseSignalFailsStillEndsTheMonitor) {
  start();
  // The signal that asks the monitor to end fails once. The stop must still finish and leave
  // nothing behind, and the failure is the last thing logged.
  machine.faults().fail(sim::k_kernel_event_set, 1, k_denied);
  stop();
  EXPECT_EQ(records().back(),
            std::string("SetEvent(desktop monitor stop) failed: ") + k_denied_text);
  expect_torn_down();
}

TEST_F(DesktopMonitorTest, AnIdleMonitorNeverWakes) {
  start();
  // Gives the monitor one event to handle first, so the measurement covers its return to waiting
  // and not just a fresh start.
  session.desktop_switch(5);
  ASSERT_TRUE(quiet());
  ASSERT_TRUE(state().capture_allowed);
  EXPECT_TRUE(windows.timers(window()).empty());
  const int monitor = zavo::testing::thread_named("zavo-desktop");
  ASSERT_GE(monitor, 0);
  // A thread that wakes and blocks again adds a voluntary switch, so an unchanged count means it
  // slept throughout. The pause is in real time because the simulated clock is held still and
  // would hide polling on the system's clock.
  const long before = zavo::testing::voluntary_context_switches(monitor);
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(zavo::testing::voluntary_context_switches(monitor), before);
}

// The controller with the real monitor on its session's machine.
class DesktopMonitorControllerTest : public ::testing::Test, public mapping::fakes::SessionBench {
 protected:
  void SetUp() override { config::testing::start_logging(); }
  void TearDown() override {
    // The handle is empty in a test whose controller never started, and then there is nothing to
    // shut down.
    if (handle) shutdown_controller(std::move(*handle));
  }
  void start() {
    // The starter binds the real monitor to the bench's machine, so faults and session events
    // injected there reach the monitor that the controller runs.
    auto started = start_controller(
        ui, ControllerServices{services, desktop_monitor_starter(machine.platform()), nullptr});
    ASSERT_TRUE(started) << started.error();
    handle.emplace(std::move(*started));
  }
  bool status_shown(const std::string& detail) {
    return ui->wait_for([&](const std::vector<ControllerUpdate>& updates) {
      return std::any_of(updates.begin(), updates.end(), [&](const ControllerUpdate& update) {
        // Updates of other kinds give a null pointer and are passed over. The wait ends once some
        // status has this exact detail.
        const auto* status = std::get_if<ControllerStatus>(&update.value);
        return status != nullptr && status->detail == detail;
      });
    });
  }
  ControllerStatus last_status() {
    // Keeps the last status among the updates taken, or a default one if there was none, so tests
    // first wait with status_shown().
    ControllerStatus last;
    for (auto& update : ui->take()) {
      if (auto* status = std::get_if<ControllerStatus>(&update.value)) last = *status;
    }
    return last;
  }

  // The machine comes from the bench, a base class, so it is already built when this member
  // attaches to it.
  sim::SimSessionEvents& session = sim::attach_session_events(machine);
  std::shared_ptr<testing::UiUpdateQueue> ui = std::make_shared<testing::UiUpdateQueue>();
  std::optional<ControllerHandle> handle;
};

TEST_F(DesktopMonitorControllerTest, NoControllerStartsWithoutAMonitorStarter) {
  // The empty braces stand where the monitor starter belongs. The start is refused with an error,
  // and no controller thread remains.
  auto started = start_controller(ui, ControllerServices{services, {}, nullptr});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "failed to start controller: no desktop monitor");
  EXPECT_LT(zavo::testing::thread_named("zavo-controller"), 0);
}

TEST_F(DesktopMonitorControllerTest, AMonitorThatCannotRegisterItsClassLeavesItUnavailable) {
  machine.faults().fail(sim::k_fault_register_class, 1, k_denied);
  // The controller itself starts even though its monitor can't. The failure shows up as a status
  // whose diagnostic carries the failed call's text.
  start();
  ASSERT_TRUE(status_shown("Desktop monitor unavailable"));
  EXPECT_EQ(last_status(),
            monitor_unavailable_status(std::string("RegisterClassW(desktop monitor) failed: ") +
                                       k_denied_text));
}

TEST_F(DesktopMonitorControllerTest, AMonitorWhoseWaitFailedRefusesMirrorRuns) {
  start();
  // The hook is the last registration this test can see, so waiting for it lets set-up get far
  // enough for the switch below to reach the monitor.
  ASSERT_TRUE(eventually([&] { return session.hooks().size() == 1; }));
  machine.faults().fail(sim::k_fault_wait, 1, k_denied);
  session.desktop_switch(1);
  // Gone once it has told the controller.
  ASSERT_TRUE(eventually([&] { return zavo::testing::thread_named("zavo-desktop") < 0; }));
  // The refusal comes when a run is requested: the controller remembers that its monitor is gone
  // and answers with a status instead of a mirror run.
  request_start(clone_controller_handle(*handle), {mapping::fakes::mirror_group(1, target(0))});
  ASSERT_TRUE(status_shown("Desktop monitor unavailable; restart ZAVO"));
  EXPECT_EQ(last_status().diagnostic,
            "Desktop monitor stopped; restart ZAVO. See diagnostics for the failed API.");
}

}  // namespace
}  // namespace zavo::controller
