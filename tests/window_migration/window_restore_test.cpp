// The way back on the sim: both passes of a stop, their failures and warnings, the target that
// is gone at the final pass, and the release of a guard whose stop never ran.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "migration_fixture.h"
#include "platform/errors.h"
#include "support/log_capture.h"
#include "window_migration/debug_form.h"
#include "window_migration/window_restore.h"

namespace zavo::window_migration {
namespace {

using platform::sim::SimForeignWindow;
namespace sim = platform::sim;
using testing::k_primary_rect;
using testing::k_source_rect;

// Ends the errors about windows that were restored when taken. A window taken maximized gets
// maximized=true instead, so its test spells the text out.
const std::string k_context = " (pid 4000, class SimDocument, maximized=false)";

// Tests that loop over cases on a machine of their own build a second MigrationFixture inside the
// loop; the others share this one and have to clear up their windows between cases.
class WindowRestore : public ::testing::Test, public testing::MigrationFixture {
 protected:
  void SetUp() override { config::testing::start_logging(); }

  // Hands the guard to the caller, whose lifetime for it matters: releasing a guard that was not
  // stopped moves the windows back. The check is an EXPECT because gtest's ASSERT macros need a
  // function returning void.
  std::unique_ptr<WindowMigrationGuard> started(const display::DisplayInfo& target) {
    auto guard = begin(target);
    EXPECT_TRUE(guard) << guard.error();
    return guard ? std::move(*guard) : nullptr;
  }
  std::unique_ptr<WindowMigrationGuard> started() { return started(primary_info); }
  // The count includes calls made while the migration started, so a test that wants those of one
  // pass takes a baseline first and compares against it.
  std::uint64_t calls(sim::FaultOperation operation) { return machine.faults().calls(operation); }
};

// The window accepts the request and stays where it is, which leaves it away from its place even
// though the call reports no error.
sim::SimMoveResponse ignoring() {
  sim::SimMoveResponse response;
  response.kind = sim::SimMoveResponse::Kind::Ignore;
  return response;
}

TEST(MigrationWarnings, SixteenDistinctTextsAreKept) {
  std::vector<std::string> warnings;
  // Fifteen texts leave one slot free, so the repeated text that follows is refused for being a
  // duplicate and not for want of room.
  for (int i = 0; i < 15; ++i) push_migration_warning(warnings, "warning " + to_decimal(i));
  push_migration_warning(warnings, "warning 3");
  EXPECT_EQ(warnings.size(), 15u);
  push_migration_warning(warnings, "last");
  // The list is full at sixteen, so the newcomer is dropped and the oldest texts stay.
  push_migration_warning(warnings, "dropped");
  ASSERT_EQ(warnings.size(), 16u);
  EXPECT_EQ(warnings.front(), "warning 0");
  EXPECT_EQ(warnings.back(), "last");
}

TEST_F(WindowRestore, ScannerWarningsFailBothPassesEvenWithoutWindows) {
  {
    // The inner block releases this guard before the scanner is given warnings, which shows that
    // both passes succeed when there is nothing to report.
    auto guard = started();
    (*guard).finish_window_scanner();
    EXPECT_TRUE(guard->restore_windows());
    EXPECT_TRUE(guard->reconcile_windows(&primary_info));
  }
  scanner.warnings = {"scanner target rectangle is not attached to a monitor", "scan failed"};
  auto guard = started();
  guard->finish_window_scanner();
  const std::string joined = "scanner target rectangle is not attached to a monitor; scan failed";
  // No window was taken, so the failure comes from the scanner's warnings alone, joined in their
  // order with a semicolon.
  EXPECT_EQ(guard->restore_windows(), (Status<std::string>{fail(joined)}));
  EXPECT_EQ(guard->state().warnings.size(), 2u);  // the first pass keeps them
  EXPECT_EQ(guard->reconcile_windows(&primary_info), (Status<std::string>{fail(joined)}));
  EXPECT_TRUE(guard->state().warnings.empty());  // the final pass takes them
  // One join for each of the two guards, made by `finish_window_scanner`; the four passes add
  // none.
  EXPECT_EQ(scanner.joined, 2);                  // the passes find the scanner stopped already
}

TEST_F(WindowRestore, WindowClosedDuringTheMappingIsForgottenQuietly) {
  const auto window = add({100, 140, 900, 740});
  auto guard = started();
  sim().vanish(window);
  EXPECT_TRUE(guard->restore_windows());
  EXPECT_TRUE(guard->reconcile_windows(&primary_info));
  // A cleared flag means no way back is owed. For a closed window that is success, whereas a
  // failed move leaves the flag set for the final pass.
  EXPECT_FALSE(records(*guard)[0].moved);
  EXPECT_FALSE(claimed(window));
}

TEST_F(WindowRestore, BothPassesPutEveryWindowBackInItsSavedState) {
  const auto plain = add({100, 140, 900, 740});
  const auto maximized = add({200, 240, 1000, 840}, true);
  // The states are captured before the migration starts, because starting it moves the windows to
  // the virtual display.
  const auto before_plain = state(plain);
  const auto before_maximized = state(maximized);
  auto guard = started();
  ASSERT_EQ(records(*guard).size(), 2u);

  ASSERT_TRUE(guard->restore_windows());
  EXPECT_EQ(state(plain), before_plain);
  EXPECT_EQ(state(maximized), before_maximized);
  // The first pass already ends the migration and gives up its claims, yet the records stay, so
  // the final pass can still walk them.
  EXPECT_FALSE(guard->state().active);
  EXPECT_FALSE(claimed(plain));

  // The records are walked from the last taken to the first, then logged in the order taken.
  const auto order = [](const char* stage) {
    auto records = config::testing::logged("windows", stage);
    std::vector<std::string> handles;
    // Takes the last two records of the stage, one for each window, so that earlier entries in the
    // log do not matter.
    for (std::size_t i = records.size() - 2; i < records.size(); ++i) {
      const std::string& text = records[i].message;
      const auto at = text.find("hwnd=");
      handles.push_back(text.substr(at, text.find(' ', at) - at));
    }
    return handles;
  };
  const auto before = order("restore-before");
  const auto after = order("restore-after");
  // The stage before a move is logged while walking backwards and the stage after it in the order
  // taken, so one list is the reverse of the other.
  EXPECT_EQ(before, (std::vector{after[1], after[0]}));

  // Both windows are in place by now; going over them again must leave position and maximized
  // state as they are.
  ASSERT_TRUE(guard->reconcile_windows(&primary_info));
  EXPECT_EQ(state(plain), before_plain);
  EXPECT_EQ(state(maximized), before_maximized);
}

TEST_F(WindowRestore, FirstPassBringsBackWindowsTheUserMinimized) {
  struct Case {
    std::string name;
    bool maximized;                      // when taken
    std::vector<std::int32_t> commands;  // what the user did on the virtual display
  };
  // In the second case Windows would bring the minimized window back maximized, since that was its
  // state before. The pass has to end in the state saved when the window was taken, which is
  // restored.
  const std::vector<Case> cases = {
      {"restored, minimized", false, {platform::k_sw_minimize}},
      {"restored, maximized then minimized",
       false,
       {platform::k_sw_showmaximized, platform::k_sw_minimize}},
      {"maximized, minimized", true, {platform::k_sw_minimize}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides the outer fixture with a machine for this case alone, so windows, claims and virtual
    // time do not carry over.
    testing::MigrationFixture f;
    const auto window = f.add({100, 140, 900, 740}, c.maximized);
    const auto before = f.state(window);
    auto guard = f.begin();
    ASSERT_TRUE(guard);
    for (const std::int32_t command : c.commands) {
      f.platform().window_manager->show_window_async(window, command);
    }
    // Makes sure the commands took effect; otherwise the pass would be tested on a window that was
    // not minimized.
    ASSERT_TRUE(f.platform().window_manager->is_iconic(window));
    const auto start = f.machine.platform().clock->now();
    EXPECT_TRUE((*guard)->restore_windows());
    // The waits give up after 1500 ms of virtual time, so finishing within a second shows that
    // none of them ran to its deadline.
    EXPECT_LT(f.machine.platform().clock->now() - start,
              platform::Duration(std::chrono::seconds(1)));
    EXPECT_EQ(f.state(window), before);
  }
}

TEST_F(WindowRestore, MaximizedWindowAlreadyInPlaceIsNotMoved) {
  SimForeignWindow described;
  described.normal = {100, 140, 900, 740};
  described.maximized = true;
  const auto window = sim().add_foreign_window(described);
  auto guard = started();
  // The user maximized it on the target again.
  sim().reuse_handle(window, described);
  // Baselines are taken after the start, whose own moves would otherwise be counted against the
  // pass.
  const auto moves = calls(sim::k_fault_set_window_pos);
  const auto shows = calls(sim::k_fault_show_window_async);
  const auto placements = calls(sim::k_fault_set_window_placement);
  // The window has the same process, thread and class under the same handle, so it still counts as
  // the one taken, and it already has the saved state. The pass may read it but must not move,
  // show or place it.
  ASSERT_TRUE(guard->restore_windows());
  EXPECT_EQ(calls(sim::k_fault_set_window_pos), moves);
  EXPECT_EQ(calls(sim::k_fault_show_window_async), shows);
  EXPECT_EQ(calls(sim::k_fault_set_window_placement), placements);
  const auto matched = config::testing::logged("windows", "restore-already-matched");
  ASSERT_FALSE(matched.empty());
  EXPECT_NE(matched.back().message.find("hwnd=" + debug_window_handle(window)), std::string::npos);
}

TEST_F(WindowRestore, MaximizedWindowThatWillNotRestoreIsDescribedWhereItIs) {
  SimForeignWindow described;
  described.normal = {100, 140, 900, 740};
  described.maximized = true;
  const auto window = sim().add_foreign_window(described);
  auto guard = started();
  // Copies the window as it now stands on the virtual display and adds the refusal, so it differs
  // from the window the migration took only in not leaving the maximized state.
  auto stuck = state(window).window;
  stuck.stays_maximized = true;
  sim().reuse_handle(window, stuck);
  auto restored = guard->restore_windows();
  ASSERT_FALSE(restored);
  // The live half of the text shows how far things got: the window still fills the virtual
  // display, and its normal rectangle is the saved one shifted by that display's 1920 pixels, 100
  // to 2020 and 900 to 2820.
  EXPECT_EQ(restored.error(),
            "maximized window could not be restored for migration; target=RECT { left: 0, top: 0, "
            "right: 1920, bottom: 1080 }; saved-normal=RECT { left: 100, top: 100, right: 900, "
            "bottom: 700 }; actual-outer=Ok(RECT { left: 1920, top: 0, right: 3840, bottom: 1080 "
            "}); actual-placement=Ok(WINDOWPLACEMENT { length: 44, flags: "
            "WINDOWPLACEMENT_FLAGS(0), showCmd: 3, ptMinPosition: POINT { x: -1, y: -1 }, "
            "ptMaxPosition: POINT { x: -1, y: -1 }, rcNormalPosition: RECT { left: 2020, top: 100, "
            "right: 2820, bottom: 700 } }); zoomed=true (pid 4000, class SimDocument, "
            "maximized=true)");
  // The window is still away, so the record keeps its mark and a later pass knows to try again.
  EXPECT_TRUE(records(*guard)[0].moved);
}

TEST_F(WindowRestore, FailedMoveInTheFirstPassIsMendedByTheFinalPass) {
  const auto window = add({100, 140, 900, 740});
  const auto before = state(window);
  auto guard = started();
  // Fails the next move only. The pass reports the refused call and then its own check of the
  // result, two errors joined by a semicolon and each with the window's context.
  machine.faults().fail(sim::k_fault_set_window_pos, 1, 5);
  EXPECT_EQ(
      guard->restore_windows(),
      (Status<std::string>{fail("SetWindowPos restore failed: " + platform::win32_error_text(5) +
                                k_context + "; window placement was not restored" + k_context)}));
  EXPECT_TRUE(records(*guard)[0].moved);
  // The claim is given up even though the window is not back; the record alone carries the debt to
  // the final pass.
  EXPECT_FALSE(claimed(window));
  ASSERT_TRUE(guard->reconcile_windows(&primary_info));
  EXPECT_EQ(state(window), before);
  EXPECT_FALSE(records(*guard)[0].moved);
}

TEST_F(WindowRestore, FinalPassFailuresNameTheirStep) {
  const std::string denied = platform::win32_error_text(5);
  struct Case {
    std::string name;
    sim::FaultOperation operation;
    // Decides whether a second error follows the refused call: a window still away also fails the
    // check of its outer rectangle, one already back passes it.
    bool stuck;  // the window stays on the virtual display whatever it is asked
    std::string error;
  };
  const std::vector<Case> cases = {
      {"placement", sim::k_fault_set_window_placement, false,
       "final SetWindowPlacement failed: " + denied + k_context},
      {"move of a window still away", sim::k_fault_set_window_pos, true,
       "final SetWindowPos failed: " + denied + k_context +
           "; final outer rectangle was not restored" + k_context},
      // Back in place since the first pass: the refused move is all there is to report.
      {"move of a window back in place", sim::k_fault_set_window_pos, false,
       "final SetWindowPos failed: " + denied + k_context},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::MigrationFixture f;
    const auto window = f.add({100, 140, 900, 740});
    auto guard = f.begin();
    ASSERT_TRUE(guard);
    // A stuck window skips the first pass, so the final pass is the first to try to bring it back.
    // In the other cases the first pass has done the work and just the refused call is left to
    // report.
    if (c.stuck) {
      f.sim().set_move_response(window, ignoring());
    } else {
      ASSERT_TRUE((*guard)->restore_windows());
    }
    // Set after the first pass, whose own calls would otherwise use up the single failure.
    f.machine.faults().fail(c.operation, 1, 5);
    EXPECT_EQ((*guard)->reconcile_windows(&f.primary_info), (Status<std::string>{fail(c.error)}));
    (*guard)->state().active = false;
    // The stuck case had no first pass to end its migration. Clearing `active` keeps the guard's
    // release from restoring again, and the claims are given up by hand so they do not outlast the
    // case.
    release_migration_claims((*guard)->state().migration_number);
  }
}

TEST_F(WindowRestore, FinalPassWithoutItsTargetDefaultsToThePrimary) {
  const auto plain = add({-1800, 100, -1000, 700});
  const auto maximized = add({-1700, 200, -900, 800}, true);
  auto guard = started(side_info);
  ASSERT_EQ(records(*guard).size(), 2u);
  ASSERT_TRUE(guard->restore_windows());
  EXPECT_EQ(state(plain).outer, (Rect{-1800, 100, -1000, 700}));

  displays.remove_output(2);
  // A null target makes the pass choose the primary. Its work area is 1920 by 1040 starting at y
  // 40, so an 800 by 600 window goes to x (1920 - 800) / 2 = 560 and y 40 + (1040 - 600) / 2 =
  // 260.
  ASSERT_TRUE(guard->reconcile_windows(nullptr));
  const auto warned = config::testing::logged("windows", "target-default");
  ASSERT_FALSE(warned.empty());
  EXPECT_EQ(warned.back().level, diagnostics::Level::Warn);
  EXPECT_EQ(warned.back().message,
            "Saved target display is unavailable; restoring windows to the primary display");
  EXPECT_EQ(guard->state().target_rect, k_primary_rect);

  // Centred on the primary's work area, below its taskbar.
  EXPECT_EQ(state(plain).outer, (Rect{560, 260, 1360, 860}));
  EXPECT_FALSE(state(plain).window.maximized);
  // Maximized over the primary's work area, its normal rectangle centred there too.
  EXPECT_TRUE(state(maximized).window.maximized);
  EXPECT_EQ(state(maximized).outer, (Rect{0, 40, 1920, 1080}));
  EXPECT_EQ(state(maximized).window.normal, (Rect{560, 260, 1360, 860}));
  // The record is rewritten to the new place, since the saved one lay on a display that no longer
  // exists.
  EXPECT_EQ(records(*guard)[1].saved_outer, (Rect{0, 40, 1920, 1080}));
}

// Parked while the side display, their target, is gone: where the windows wait depends on which
// displays are in sight.
TEST_F(WindowRestore, ParkedWindowsWaitOnTheShownPrimaryElseTheShownDisplayNearestTheTarget) {
  displays.add_physical({.name = "Far", .device_path = "\\\\?\\DISPLAY#SIM0004#4", .x = 3840});
  sim().set_work_area_insets("\\\\?\\DISPLAY#SIM0004#4", {0, 0, 0, 0});
  const display::DisplayInfo far = display("\\\\?\\DISPLAY#SIM0004#4");
  struct Case {
    const char* name;
    std::vector<display::DisplayInfo> shown;
    std::optional<Rect> plain;  // none: left where it was
  };
  // The second case lists the far display first, yet the windows go to the source display at x
  // 1920, which is nearer to the target: 1920 + 560 = 2480, and (1080 - 600) / 2 = 240 as it has
  // no taskbar. Distance decides, not the order of the list.
  const Case cases[] = {
      {"the primary among them", {source_info, primary_info}, Rect{560, 260, 1360, 860}},
      {"the primary hidden", {far, source_info}, Rect{2480, 240, 3280, 840}},
      {"nothing in sight", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plain = add({-1800, 100, -1000, 700});
    const auto maximized = add({-1700, 200, -900, 800}, true);
    auto guard = started(side_info);
    const auto saved = records(*guard);
    const Rect waiting = state(plain).outer;  // on the virtual display
    // The log is shared by all the cases, so the warning is counted from here.
    const std::size_t warned = config::testing::logged("windows", "park").size();
    // Parking must be repeatable: the second call leaves the windows where the first put them and,
    // with nothing in sight, does not warn again.
    for (int pass = 0; pass < 2; ++pass) ASSERT_TRUE(guard->park_windows(c.shown));
    EXPECT_EQ(state(plain).outer, c.plain.value_or(waiting));
    if (c.plain) {
      // Maximized over the work area it waits in, its restored rectangle centred there too.
      EXPECT_TRUE(state(maximized).window.maximized);
      EXPECT_EQ(state(maximized).window.normal.right - state(maximized).window.normal.left, 800);
      EXPECT_EQ(sim().monitor_from_window(maximized, 0), sim().monitor_from_window(plain, 0));
      for (const auto& record : records(*guard)) {
        if (record.hwnd == plain) {
          EXPECT_EQ(record.parked_at, c.plain);
        }
      }
    } else {
      EXPECT_EQ(config::testing::logged("windows", "park").size(), warned + 1) << "once";
    }
    // The way back still has the places they came from; they are still this migration's.
    for (std::size_t i = 0; i < saved.size(); ++i) {
      // Parking is a temporary stay, so the saved places are kept, unlike in the final pass
      // without a target, which replaces them.
      EXPECT_EQ(records(*guard)[i].saved_outer, saved[i].saved_outer);
      EXPECT_EQ(records(*guard)[i].saved_placement, saved[i].saved_placement);
    }
    EXPECT_TRUE(claimed(plain));
    EXPECT_TRUE(guard->state().active);
    // The side display is still attached to the simulated machine and was just left out of the
    // list handed over, so the windows can go back to it. They then vanish so that the next case
    // starts without them.
    ASSERT_TRUE(guard->restore_windows());
    sim().vanish(plain);
    sim().vanish(maximized);
  }
}

TEST_F(WindowRestore, AParkAgainLeavesWhatTheUserArrangedAndTheReturnKeepsTheMigrationRunning) {
  const auto moved = add({-1800, 100, -1000, 700});
  const auto left = add({-1700, 200, -900, 800});
  auto guard = started(side_info);
  // Without the virtual display in this list, a window on it counts as out of sight.
  const std::vector<display::DisplayInfo> shown = {primary_info};
  ASSERT_TRUE(guard->park_windows(shown));
  // The user moves one elsewhere on the primary and the other back onto the virtual display.
  ASSERT_TRUE(platform().window_manager->set_window_pos(moved, 0, 10, 50, 800, 600, 0));
  ASSERT_TRUE(platform().window_manager->set_window_pos(left, 0, 2000, 50, 800, 600, 0));
  // Where a window is now decides whether it is placed again: the one at (10, 50) is on a shown
  // display and keeps the user's place, the one at (2000, 50) is on the virtual display and is
  // centred on the primary once more.
  ASSERT_TRUE(guard->park_windows(shown));
  EXPECT_EQ(state(moved).outer, (Rect{10, 50, 810, 650}));
  EXPECT_EQ(state(left).outer, (Rect{560, 260, 1360, 860})) << "out of sight: placed again";

  // The target is back where it was: after the re-aim both go to their places on it, for its
  // scanner to take; the migration keeps its claims and still owes the way back.
  ASSERT_TRUE(guard->update_migration_target(side_info, source_info));
  // Comes after the re-aim so that the windows go to places on the target as it is now. Both
  // return, even the one the user had arranged on the primary.
  ASSERT_TRUE(guard->return_parked_windows());
  EXPECT_EQ(state(moved).outer, (Rect{-1800, 100, -1000, 700}));
  EXPECT_EQ(state(left).outer, (Rect{-1700, 200, -900, 800}));
  for (const auto& record : records(*guard)) {
    // Back on the target is not back for good: the mark and the claims stay until the migration
    // stops, and only the parking place is cleared.
    EXPECT_TRUE(record.moved);
    EXPECT_EQ(record.parked_at, std::nullopt);
  }
  EXPECT_TRUE(claimed(moved) && claimed(left));
  EXPECT_TRUE(guard->state().active);
  EXPECT_FALSE(guard->state().parked);
  // Nothing waits any more: a second return moves nothing.
  ASSERT_TRUE(platform().window_manager->set_window_pos(moved, 0, 2000, 50, 800, 600, 0));
  // With no parking place on record there is nothing to return, so the window stays where it was
  // just put.
  ASSERT_TRUE(guard->return_parked_windows());
  EXPECT_EQ(state(moved).outer, (Rect{2000, 50, 2800, 650}));
}

TEST_F(WindowRestore, FinalPassRefusesATargetItCannotReachAndChangesNothing) {
  struct Case {
    std::string name;
    Rect rect;
    std::string error;
  };
  constexpr std::int32_t k_min = std::numeric_limits<std::int32_t>::min();
  const std::vector<Case> cases = {
      {"far left", {k_min, 0, k_min + 1920, 1080}, "restored target horizontal offset overflowed"},
      {"far up", {0, k_min, 1920, k_min + 1080}, "restored target vertical offset overflowed"},
      {"on no monitor",
       {9000, 0, 10920, 1080},
       "restored target rectangle is not attached to a monitor"},
  };
  scanner.warnings = {"kept"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto window = add({100, 140, 900, 740});
    auto guard = started(side_info);
    // An origin of 10 is what makes the first two cases overflow: the offset is the new edge less
    // the old one, and the smallest 32-bit value less 10 does not fit, while less 0 it would.
    guard->state().target_rect = {10, 10, 1930, 1090};
    display::DisplayInfo target = primary_info;
    target.left = c.rect.left;
    target.top = c.rect.top;
    target.right = c.rect.right;
    target.bottom = c.rect.bottom;
    const int joined = scanner.joined;
    // The waiting scanner warning is not part of the error, so the refusal comes before the
    // scanner is stopped or its warnings are taken; the unchanged join count and target rectangle
    // below confirm that.
    EXPECT_EQ(guard->reconcile_windows(&target), (Status<std::string>{fail(c.error)}));
    EXPECT_EQ(scanner.joined, joined);
    EXPECT_EQ(guard->state().target_rect, (Rect{10, 10, 1930, 1090}));
    // Gone before the guard is released at the end of the loop body, so the release has no window
    // to move and the next case adds its own.
    sim().vanish(window);
  }
}

TEST_F(WindowRestore, PoisonedWindowListIsReportedAndStillWalked) {
  const auto window = add({100, 140, 900, 740});
  const auto before = state(window);
  auto guard = started();
  // The lock is held just for this statement, but the poison stays on the list, so the final pass
  // reports it as well.
  guard->state().window_list->lock().poison();
  EXPECT_EQ(guard->restore_windows(),
            (Status<std::string>{fail("window migration state lock was poisoned")}));
  // The error does not stop the walk: the window is back although the pass reports failure.
  EXPECT_EQ(state(window), before);
  EXPECT_EQ(guard->reconcile_windows(&primary_info),
            (Status<std::string>{fail("window migration state lock was poisoned")}));
}

TEST_F(WindowRestore, ReleasedGuardRestoresWhatAStopDidNot) {
  // Stopped first: its release prints nothing.
  add({100, 140, 900, 740});
  {
    auto guard = started();
    ASSERT_TRUE(guard->restore_windows());
  }
  // Never stopped: the release moves the windows back, quietly when that works.
  const auto window = add({300, 140, 1100, 740});
  const auto before = state(window);
  // The temporary guard is released as soon as the migration has started, so the release alone has
  // to bring the window back.
  started().reset();
  EXPECT_EQ(state(window), before);
  EXPECT_EQ(machine.main_process().environment().standard_error(), "");

  auto guard = started();
  // Every move from here on fails, since two windows are on the machine by now, the one from the
  // stopped migration and the later one.
  machine.faults().fail_from(sim::k_fault_set_window_pos, 1, 5);
  guard.reset();
  const std::string failed = "SetWindowPos restore failed: " + platform::win32_error_text(5) +
                             k_context + "; window placement was not restored" + k_context;
  // A release has no result to return, so its failure goes to standard error. The text appears
  // twice, once for each window; the two are alike because the context gives process and class but
  // no handle.
  EXPECT_EQ(machine.main_process().environment().standard_error(),
            "warning: incomplete window restore: " + failed + "; " + failed + "\n");
}

}  // namespace
}  // namespace zavo::window_migration
