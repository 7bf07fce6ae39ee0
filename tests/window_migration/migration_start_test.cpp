// The start of a migration on the sim: which windows are taken, where they land on the
// virtual display, a maximized window's round trip, and the rollback of a start that fails.
#include <gtest/gtest.h>

#include <functional>

#include "migration_fixture.h"
#include "platform/errors.h"
#include "support/log_capture.h"
#include "window_migration/debug_form.h"
#include "window_migration/window_move.h"
#include "window_migration/window_snapshot.h"

namespace zavo::window_migration {
namespace {

using namespace std::chrono_literals;
using platform::sim::SimForeignWindow;
using platform::sim::SimMoveResponse;
namespace sim = platform::sim;
using testing::k_primary_rect;
using testing::k_source_rect;

// Single scenarios run on the inherited fixture. The tables build a new MigrationFixture for each
// row, so the windows, faults and call counts of one row do not reach the next.
class MigrationStart : public ::testing::Test, public testing::MigrationFixture {
 protected:
  void SetUp() override { config::testing::start_logging(); }
};

// Each row starts from a window that would be taken, 800 by 600 and wholly on the target, and
// changes only what the row is about, so a refusal has one cause.
TEST_F(MigrationStart, FilterTakesOnlyApplicationWindowsOfTheTarget) {
  struct Case {
    std::string name;
    // Edits the description before the window exists. What needs the finished window or the row's
    // own fixture, such as naming it the desktop window or arming a fault, goes into after.
    std::function<void(SimForeignWindow&)> shape;
    bool taken;
    std::function<void(MigrationFixture&, platform::WindowHandle)> after = {};
  };
  const std::vector<Case> cases = {
      {"plain window", [](SimForeignWindow&) {}, true},
      {"own process",
       [this](SimForeignWindow& w) {
         // The id is read from the outer fixture's machine while the window is added to the row's
         // own, so the row relies on both main processes having the same id.
         w.process_id = machine.main_process().environment().process_id();
       },
       false},
      {"no thread", [](SimForeignWindow& w) { w.thread_id = 0; }, false},
      {"invisible", [](SimForeignWindow& w) { w.visible = false; }, false},
      {"minimized", [](SimForeignWindow& w) { w.minimized = true; }, false},
      {"desktop window", [](SimForeignWindow&) {}, false,
       [](MigrationFixture& f, platform::WindowHandle w) { f.sim().set_desktop_window(w); }},
      {"shell window", [](SimForeignWindow&) {}, false,
       [](MigrationFixture& f, platform::WindowHandle w) { f.sim().set_shell_window(w); }},
      {"Shell_TrayWnd", [](SimForeignWindow& w) { w.class_name = u"Shell_TrayWnd"; }, false},
      {"Shell_SecondaryTrayWnd",
       [](SimForeignWindow& w) { w.class_name = u"Shell_SecondaryTrayWnd"; }, false},
      {"Progman", [](SimForeignWindow& w) { w.class_name = u"Progman"; }, false},
      {"WorkerW", [](SimForeignWindow& w) { w.class_name = u"WorkerW"; }, false},
      {"class compared exactly", [](SimForeignWindow& w) { w.class_name = u"workerw"; }, true},
      {"cloaked", [](SimForeignWindow& w) { w.cloaked = platform::k_dwm_cloaked_shell; }, false},
      {"cloak query failing", [](SimForeignWindow& w) { w.cloaked = platform::k_dwm_cloaked_app; },
       true,
       [](MigrationFixture& f, platform::WindowHandle) {
         // The window is cloaked and still expected to be taken: a query that fails counts as not
         // cloaked. The failure holds from the first call on, so asking again cannot reveal the
         // cloak.
         f.machine.faults().fail_from(sim::k_fault_dwm_get_window_attribute, 1, 0x80070006);
       }},
      {"tool window", [](SimForeignWindow& w) { w.ex_style = platform::k_ws_ex_toolwindow; },
       false},
      {"no-activate window", [](SimForeignWindow& w) { w.ex_style = platform::k_ws_ex_noactivate; },
       false},
      {"tool window with app window",
       [](SimForeignWindow& w) {
         // The app-window style outweighs the tool style, which excludes a window when it stands
         // alone.
         w.ex_style = platform::k_ws_ex_toolwindow | platform::k_ws_ex_appwindow;
       },
       true},
      {"no-activate with app window",
       [](SimForeignWindow& w) {
         w.ex_style = platform::k_ws_ex_noactivate | platform::k_ws_ex_appwindow;
       },
       true},
      {"empty outer rectangle",
       [](SimForeignWindow& w) {
         // Left and right are both 300, so the width is 0 although the height is 200.
         w.normal = {300, 300, 300, 500};
       },
       false},
      {"mostly on another display",
       [](SimForeignWindow& w) {
         // Of its 1000 pixels of width, 420 lie on the target, left of 1920, and 580 on the
         // virtual display, so the window does not count as the target's.
         w.normal = {1500, 100, 2500, 700};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MigrationFixture f;
    SimForeignWindow described;
    described.normal = {100, 140, 900, 740};
    c.shape(described);
    const auto window = f.sim().add_foreign_window(described);
    // Has to sit between adding and starting: the hook needs the handle, and the filter runs
    // inside begin().
    if (c.after) c.after(f, window);
    auto guard = f.begin();
    // Holds for the refused rows too, because a start that finds nothing to take is still a
    // success.
    ASSERT_TRUE(guard) << guard.error();
    EXPECT_EQ(f.handles(**guard),
              c.taken ? std::vector{window} : std::vector<platform::WindowHandle>{});
    // Checks the window itself and not just the record. Every row starts left of 1920, even the
    // one that reaches 2500, so a left edge at or past 1920 proves a move.
    EXPECT_EQ(f.state(window).outer.left >= 1920, c.taken) << debug_form(f.state(window).outer);
  }
}

// A window is shifted by 1920, the distance between the two displays' left edges, then cut to the
// display's size and pushed inside it. The one at 1500 would land on 3420 and end at 4220, so its
// left edge becomes 3840 - 800 = 3040.
TEST_F(MigrationStart, WindowsKeepTheirOffsetPinnedInsideTheVirtualDisplay) {
  struct Case {
    std::string name;
    Rect outer;
    Rect moved;
  };
  // The 3000 wide window still belongs to the target, with 1920 pixels on it against 580 on the
  // virtual display. The tall one is cut from 1250 to 1080 and its top goes from -50 to 0.
  const std::vector<Case> cases = {
      {"offset kept", {100, 140, 900, 740}, {2020, 140, 2820, 740}},
      {"3000 wide shrunk to the display", {-500, 100, 2500, 700}, {1920, 100, 3840, 700}},
      {"left of the target's left edge", {-100, 200, 700, 800}, {1920, 200, 2720, 800}},
      {"offset past the right edge", {1500, 100, 2300, 700}, {3040, 100, 3840, 700}},
      {"taller than the display", {100, -50, 900, 1200}, {2020, 0, 2820, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MigrationFixture f;
    const auto window = f.add(c.outer);
    auto guard = f.begin();
    ASSERT_TRUE(guard) << guard.error();
    EXPECT_EQ(f.state(window).outer, c.moved);
    const auto records = f.records(**guard);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].moved);
    // The record keeps the rectangle from before the move at its full size, so a window shrunk
    // from 3000 to 1920 pixels can get its width back.
    EXPECT_EQ(records[0].saved_outer, c.outer);
    // The saved normal rectangle is in the primary's workspace, anchored to it.
    EXPECT_EQ(records[0].normal_anchor, (NormalAnchor{testing::k_primary_id, {0, -40}, false}));
  }
}

TEST_F(MigrationStart, MaximizedWindowIsMaximizedAgainWithItsSavedState) {
  SimForeignWindow described;
  // This lies (100, 100) from the corner of the primary's work area, which starts at (0, 40). The
  // virtual display's work area starts at (1920, 0), so the same offset gives the (2020, 100)
  // expected after the move.
  described.normal = {100, 140, 900, 740};
  described.maximized = true;
  described.placement_flags = 2;  // restore to maximized
  const auto window = sim().add_foreign_window(described);
  // Maximized fills the work area and not the display: the top 40 pixels belong to the taskbar.
  ASSERT_EQ(state(window).outer, (Rect{0, 40, 1920, 1080}));

  auto guard = begin();
  ASSERT_TRUE(guard) << guard.error();
  const auto moved = state(window);
  EXPECT_TRUE(moved.window.maximized);
  EXPECT_EQ(moved.window.placement_flags, 2u);
  // The virtual display has no taskbar, so here a maximized window covers the whole display.
  EXPECT_EQ(moved.outer, k_source_rect);
  // The normal rectangle keeps its workspace offset on the virtual display.
  EXPECT_EQ(moved.window.normal, (Rect{2020, 100, 2820, 700}));
  // The new local hides the fixture's method of the same name even inside its own initializer,
  // hence the explicit this.
  const auto records = this->records(**guard);
  ASSERT_EQ(records.size(), 1u);
  // The record describes the window before it was touched, which is how the way back knows to
  // maximize it again.
  EXPECT_TRUE(records[0].was_maximized);
  EXPECT_EQ(records[0].saved_placement.show_command,
            static_cast<std::uint32_t>(platform::k_sw_showmaximized));

  // The way back ends maximized on the target with the saved normal rectangle.
  ASSERT_TRUE((*guard)->restore_windows());
  // Compared separately because the outer rectangle of a maximized window says nothing about where
  // it would go when restored.
  EXPECT_EQ(state(window).window.normal, described.normal);
  EXPECT_EQ(state(window).outer, (Rect{0, 40, 1920, 1080}));
  EXPECT_TRUE(state(window).window.maximized);
}

TEST_F(MigrationStart, WindowThatStaysMaximizedFailsTheStartAndIsLeftAlone) {
  SimForeignWindow described;
  described.normal = {100, 140, 900, 740};
  described.maximized = true;
  // The window ignores the request to leave its maximized state, so the start gives up before any
  // SetWindowPos call.
  described.stays_maximized = true;
  const auto window = sim().add_foreign_window(described);
  const auto before = state(window);
  const auto moves = machine.faults().calls(sim::k_fault_set_window_pos);

  auto guard = begin();
  ASSERT_FALSE(guard);
  // The text runs from the cause over pid, class and state to program, title and advice. The
  // program is unknown because no process image was set for this pid, and the title is empty
  // because none was given.
  EXPECT_EQ(guard.error(),
            "window did not leave its maximized state for migration (pid 4000, class SimDocument, "
            "maximized=true); program unknown, window \"\". Move or close it, then start again.");
  // The start gives the window at least 1500 ms to leave the maximized state before it fails.
  EXPECT_GE(elapsed(), 1500ms);
  // The whole state is compared, so a changed normal rectangle or placement flag would show up as
  // well.
  EXPECT_EQ(state(window), before);
  EXPECT_FALSE(claimed(window));
  // Still maximized where it was and with its normal rectangle: nothing to move back.
  EXPECT_EQ(machine.faults().calls(sim::k_fault_set_window_pos), moves);
}

TEST_F(MigrationStart, NoQualifyingWindowStillStartsTheScannerWithoutReadingDisplays) {
  add({1500, 100, 2500, 700});  // on the virtual display's side
  const auto reads = machine.faults().calls(sim::k_display_config_query);
  auto guard = begin();
  ASSERT_TRUE(guard) << guard.error();
  EXPECT_EQ(machine.faults().calls(sim::k_display_config_query), reads);
  EXPECT_TRUE(records(**guard).empty());
  // A start without windows is still a running migration: the scanner gets the same number,
  // rectangles and list that the guard holds.
  ASSERT_EQ(scanner.started.size(), 1u);
  EXPECT_EQ(scanner.started[0].migration_number, (*guard)->state().migration_number);
  EXPECT_EQ(scanner.started[0].target, k_primary_rect);
  EXPECT_EQ(scanner.started[0].source, k_source_rect);
  EXPECT_EQ(scanner.started[0].window_list, (*guard)->state().window_list);
  // The flag is held through a pointer, so equality means that the scanner watches the guard's own
  // flag and not a copy of its value.
  EXPECT_EQ(scanner.started[0].stop_flag, (*guard)->state().stop_flag);
}

TEST_F(MigrationStart, WindowsThatCloseOnTheWayAreSkipped) {
  // Closed after the enumeration, while the displays are read: not recorded, claim released.
  {
    MigrationFixture f;
    const auto closing = f.add({100, 140, 900, 740});
    const auto staying = f.add({200, 240, 1000, 840});
    // The window closes as soon as the clock advances. The delay on the first display query is
    // what advances it, so by then the enumeration has already listed the window.
    f.close_when_time_moves(closing);
    f.machine.faults().delay(sim::k_display_config_query, 1, 5ms);
    auto guard = f.begin();
    ASSERT_TRUE(guard) << guard.error();
    EXPECT_EQ(f.handles(**guard), std::vector{staying});
    EXPECT_FALSE(f.claimed(closing));
    EXPECT_TRUE(f.claimed(staying));
  }
  // Closed while the filter reads it: the failed read skips it.
  for (const sim::FaultOperation read :
       {sim::k_fault_get_window_rect, sim::k_fault_get_window_placement}) {
    SCOPED_TRACE(read.name());
    MigrationFixture f;
    const auto closing = f.add({100, 140, 900, 740});
    const auto staying = f.add({200, 240, 1000, 840});
    f.close_when_time_moves(closing);
    f.machine.faults().delay(read, 1, 5ms);
    // The delay lets the window close, and the fault makes the same read report the dead handle.
    // This error means skipping the window, while error 5 from the same read fails the whole
    // start.
    f.machine.faults().fail(read, 1, platform::k_error_invalid_window_handle);
    auto guard = f.begin();
    ASSERT_TRUE(guard) << guard.error();
    EXPECT_EQ(f.handles(**guard), std::vector{staying});
  }
}

TEST_F(MigrationStart, FailuresBeforeAnyMoveNameTheirCause) {
  const std::string denied = platform::win32_error_text(5);
  struct Case {
    std::string name;
    std::function<void(MigrationFixture&)> inject;
    std::string error;
    bool numbered;  // the start took a migration number
  };
  // The two monitor checks come before a migration number is taken. The other failures come after
  // that and use one up.
  const std::vector<Case> cases = {
      {"target on no monitor", [](MigrationFixture& f) { f.displays.remove_output(0); },
       "target rectangle is not attached to a monitor", false},
      {"virtual source on no monitor", [](MigrationFixture& f) { f.displays.remove_output(1); },
       "virtual source rectangle is not attached to a monitor", false},
      {"window rectangle unreadable",
       [](MigrationFixture& f) { f.machine.faults().fail(sim::k_fault_get_window_rect, 1, 5); },
       "GetWindowRect failed for pid 4000 class SimDocument: " + denied, true},
      {"placement unreadable",
       [](MigrationFixture& f) {
         f.machine.faults().fail(sim::k_fault_get_window_placement, 1, 5);
       },
       "GetWindowPlacement failed for pid 4000 class SimDocument: " + denied, true},
      {"enumeration failing",
       [](MigrationFixture& f) { f.machine.faults().fail(sim::k_fault_enum_windows, 1, 5); },
       "EnumWindows failed: " + denied, true},
      {"work area unreadable",
       [](MigrationFixture& f) { f.machine.faults().fail(sim::k_fault_get_monitor_info, 1, 5); },
       "could not read work area for " + std::string(testing::k_primary_id), true},
      {"scanner not started",
       [](MigrationFixture& f) { f.scanner.failure = "failed to start window scanner: no thread"; },
       "failed to start window scanner: no thread", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MigrationFixture f;
    const auto window = f.add({100, 140, 900, 740});
    const auto before = f.state(window);
    // A successful start first shows which number is current. Its guard is reset before the
    // failing start, which must find the window back on the target.
    auto probe = f.begin();
    ASSERT_TRUE(probe);
    const std::uint64_t next = (*probe)->state().migration_number + 1;
    probe->reset();
    // Drops the probe's entry, so that the check for an empty list below speaks of the failing
    // start alone.
    f.scanner.started.clear();
    // Armed only now, because the probe makes the same calls and would use up a fault meant for
    // call 1.
    c.inject(f);
    auto guard = f.begin();
    ASSERT_FALSE(guard);
    EXPECT_EQ(guard.error(), c.error);
    f.machine.faults().clear();
    EXPECT_EQ(f.state(window), before);
    EXPECT_FALSE(f.claimed(window));
    EXPECT_TRUE(f.scanner.started.empty());
    // The next start's number tells whether this one took one.
    if (f.displays.outputs().size() < 3) continue;
    // The scanner's failure is not one of the machine's faults, so clearing those does not lift
    // it.
    f.scanner.failure.reset();
    auto after = f.begin();
    ASSERT_TRUE(after) << after.error();
    // If the probe had number 7, next is 8. A failing start that took 8 leaves 9 for this one; a
    // start refused earlier leaves 8.
    EXPECT_EQ((*after)->state().migration_number, c.numbered ? next + 1 : next);
  }
}

TEST_F(MigrationStart, FailedMoveBringsBackTheWindowsMovedSoFar) {
  std::vector<platform::WindowHandle> windows;
  std::vector<sim::SimForeignState> before;
  for (int i = 0; i < 5; ++i) {
    windows.push_back(add({100 + 50 * i, 140, 900 + 50 * i, 740}));
    before.push_back(state(windows.back()));
  }
  // The third of five ignores its move, so there are windows before it to bring back and windows
  // after it that must stay untouched.
  sim().set_move_response(windows[2],
                          {.kind = SimMoveResponse::Kind::Ignore, .delay = {}, .snap_to = {}});
  // Baseline for the six calls expected at the end. The third window counts twice although it
  // ignores its move: once on the way out and once in the rollback.
  const auto moves = machine.faults().calls(sim::k_fault_set_window_pos);

  auto guard = begin();
  ASSERT_FALSE(guard);
  EXPECT_EQ(guard.error(),
            "window did not move to the virtual display (pid 4000, class SimDocument, "
            "maximized=false); program unknown, window \"\". Move or close it, then start again.");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(state(windows[i]).outer, before[i].outer) << i;
    EXPECT_FALSE(claimed(windows[i])) << i;
  }
  // Three moves out and three back: the last two were never touched.
  EXPECT_EQ(machine.faults().calls(sim::k_fault_set_window_pos) - moves, 6u);
}

TEST_F(MigrationStart, AWindowThatCannotBeMovedIsNamedByItsProgramAndTitle) {
  struct Case {
    const char* name;
    bool elevated;  // its move is refused; otherwise it is ignored, as a hung window's is
    std::string failure;
  };
  const Case cases[] = {
      {"elevated", true, "window move failed: " + platform::win32_error_text(5)},
      {"hung", false, "window did not move to the virtual display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MigrationFixture f;
    const auto first = f.add({100, 140, 900, 740});
    SimForeignWindow described;
    described.process_id = 4100;
    described.normal = {200, 240, 1000, 840};
    // The dash is outside ASCII, so the message also shows that the title survives the conversion
    // from UTF-16.
    described.title = u"Setup \u2013 Drivers";
    const auto stuck = f.sim().add_foreign_window(described);
    // The message is expected to name only setup.exe, the last part of this path.
    f.sim().set_process_image(4100, u"C:\\Program Files\\Vendor\\setup.exe");
    const auto before = f.state(first);
    const auto stuck_before = f.state(stuck);
    if (c.elevated) {
      // Only this one call fails, so the rollback can still move the first window back.
      f.machine.faults().fail(sim::k_fault_set_window_pos, 2, 5);  // the first one's is call 1
    } else {
      f.sim().set_move_response(
          stuck, {.kind = SimMoveResponse::Kind::Ignore, .delay = {}, .snap_to = {}});
    }
    auto guard = f.begin();
    ASSERT_FALSE(guard);
    EXPECT_EQ(guard.error(), c.failure +
                                 " (pid 4100, class SimDocument, maximized=false); program "
                                 "setup.exe, window \"Setup \u2013 Drivers\". Move or close it, "
                                 "then start again.");
    EXPECT_EQ(f.state(first).outer, before.outer) << "rolled back";
    EXPECT_EQ(f.state(stuck).outer, stuck_before.outer);
    EXPECT_FALSE(f.claimed(first));
    EXPECT_FALSE(f.claimed(stuck));
  }
}

TEST_F(MigrationStart, TargetUnpluggedWhileItsWindowsMoveFailsTheStart) {
  SimForeignWindow described;
  described.normal = {100, 140, 900, 740};
  // The slow move makes the start wait, and that waiting advances the clock and fires the hook
  // below in the middle of the move.
  described.moves.delay = 20ms;
  const auto window = sim().add_foreign_window(described);
  // Lets the hook act once. The clock may advance again, and a second removal at index 0 would
  // take away another display.
  auto armed = std::make_shared<std::atomic<bool>>(true);
  machine.clock().on_advance([this, armed] {
    if (armed->exchange(false)) displays.remove_output(0);
  });
  std::unique_ptr<WindowMigrationGuard> unrestored;
  // Called directly and not through begin(), to pass the pointer that receives the guard when
  // windows could not be brought back.
  auto guard = begin_window_migration(platform(), scanner, primary_info, source_info, &unrestored);
  ASSERT_FALSE(guard);
  EXPECT_TRUE(guard.error().starts_with("target rectangle is not attached to a monitor"))
      << guard.error();
  EXPECT_EQ(scanner.started.size(), 0u);
  // The way back waits for the final pass, which finds no target and a new primary.
  ASSERT_NE(unrestored, nullptr);
  EXPECT_TRUE(unrestored->reconcile_windows(nullptr));
  // With this flag the lookup gives 0 for a window that touches no monitor, so any other value
  // means it ended up on a display that still exists.
  EXPECT_NE(sim().monitor_from_window(window, platform::k_monitor_defaulttonull), 0u);
}

TEST_F(MigrationStart, RollbackThatCannotMoveAWindowBackSaysSo) {
  const auto first = add({100, 140, 900, 740});
  const auto stuck = add({200, 240, 1000, 840});
  sim().set_move_response(stuck,
                          {.kind = SimMoveResponse::Kind::Ignore, .delay = {}, .snap_to = {}});
  // The first window moves out, then refuses to come back.
  machine.faults().fail(sim::k_fault_set_window_pos, 4, 5);
  auto guard = begin();
  ASSERT_FALSE(guard);
  EXPECT_EQ(guard.error(),
            "window did not move to the virtual display (pid 4000, class SimDocument, "
            "maximized=false); program unknown, window \"\"; rollback was incomplete: SetWindowPos "
            "restore failed: " +
                platform::win32_error_text(5) +
                " (pid 4000, class SimDocument, maximized=false); window placement was not "
                "restored (pid 4000, class SimDocument, maximized=false). Move or close it, then "
                "start again.");
  EXPECT_EQ(state(first).outer.left, 2020);
  // The claim is released even though the window stays on the virtual display, so a later
  // migration can take it.
  EXPECT_FALSE(claimed(first));
}

TEST_F(MigrationStart, WindowBelongsToTheMigrationThatClaimsItFirst) {
  const auto window = add({100, 140, 900, 740});
  auto first = begin();
  ASSERT_TRUE(first) << first.error();
  // The user drags it back: a second migration of the same target sees it and leaves it.
  ASSERT_EQ(platform().window_manager->set_window_pos(window, 0, 100, 140, 800, 600, 0),
            (Status<platform::Win32Error>{}));
  auto second = begin();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(handles(**first), std::vector{window});
  EXPECT_TRUE(handles(**second).empty());
  EXPECT_EQ(state(window).outer, (Rect{100, 140, 900, 740}));
  EXPECT_EQ((*second)->state().migration_number, (*first)->state().migration_number + 1);

  // Claiming again under the first migration's number succeeds, which shows that the second start
  // did not take the window over.
  EXPECT_TRUE(claim_window((*first)->state().migration_number, identity_of(records(**first)[0])));
  ASSERT_TRUE((*first)->restore_windows());
  EXPECT_FALSE(claimed(window));
}

}  // namespace
}  // namespace zavo::window_migration
