// The window primitives against a scripted window of another process: identity after the
// window went or its handle was reused, the bounded waits on virtual time, the alignment of a
// normal rectangle through the workspace offset, and the texts that describe a window.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "support/error_of.h"
#include "support/log_capture.h"
#include "window_fixture.h"
#include "window_migration/placement_operations.h"

namespace zavo::window_migration {
namespace {

using namespace std::chrono_literals;
using platform::sim::k_fault_get_class_name;
using platform::sim::k_fault_get_window_placement;
using platform::sim::k_fault_get_window_rect;
using platform::sim::k_fault_set_window_pos;
using platform::sim::SimMoveResponse;

// gtest builds a new object for each test, so the simulated machine, its faults, call counts and
// virtual clock start afresh and no test depends on the order they run in.
class PlacementOperations : public ::testing::Test, public testing::WindowFixture {};

// Each replacement starts from a copy of `described` and differs in a single field under the same
// handle value, so a check that ignored the process, the class or the thread would fail at its own
// line.
TEST_F(PlacementOperations, IdentityFollowsTheWindowNotTheHandle) {
  EXPECT_TRUE(is_same_window(platform(), window));

  auto other_process = described;
  other_process.process_id = 4100;
  sim().reuse_handle(window.hwnd, other_process);
  EXPECT_FALSE(is_same_window(platform(), window));

  auto other_class = described;
  // The recorded name is a prefix of this one, so comparing just the recorded length would wrongly
  // match.
  other_class.class_name = u"SimDocumentX";
  sim().reuse_handle(window.hwnd, other_class);
  EXPECT_FALSE(is_same_window(platform(), window));

  auto other_thread = described;
  other_thread.thread_id = 4005;
  sim().reuse_handle(window.hwnd, other_thread);
  EXPECT_FALSE(is_same_window(platform(), window));

  sim().vanish(window.hwnd);
  EXPECT_FALSE(is_same_window(platform(), window));
}

// The recorded class name is UTF-8 while the window's is UTF-16, so the comparison depends on how
// the live name is decoded, including when it cannot be read or is malformed.
TEST_F(PlacementOperations, ClassNamesCompareAsDecodedBytes) {
  // An unreadable class name reads as the empty text.
  machine.faults().fail_from(k_fault_get_class_name, 1, 0);
  EXPECT_FALSE(is_same_window(platform(), window));
  // With handle, process and thread unchanged, a record whose name is empty too still matches: a
  // failed read counts as an empty name, not as a mismatch in itself.
  MigratedWindow unnamed = window;
  unnamed.class_name.clear();
  EXPECT_TRUE(is_same_window(platform(), unnamed));
  machine.faults().clear(k_fault_get_class_name);

  auto surrogate = described;
  // 0xD800 is a high surrogate with no partner. Decoding turns it into U+FFFD, the bytes EF BF BD
  // in the record below; a question mark in its place must not match.
  surrogate.class_name = u"Doc\xD800X";
  sim().reuse_handle(window.hwnd, surrogate);
  MigratedWindow replaced = window;
  replaced.class_name = "Doc\xEF\xBF\xBDX";
  EXPECT_TRUE(is_same_window(platform(), replaced));
  replaced.class_name = "Doc?X";
  EXPECT_FALSE(is_same_window(platform(), replaced));
}

// True from a wait means there is nothing more to wait for, not that the window arrived. These
// targets are ones the window was not at, so success can come only from its being gone, and
// callers must check identity themselves.
TEST_F(PlacementOperations, EveryWaitEndsAtOnceForAClosedWindow) {
  sim().vanish(window.hwnd);
  EXPECT_TRUE(wait_for_window_monitor(platform(), window, {5000, 0, 5100, 100}));
  EXPECT_TRUE(wait_for_outer_rect(platform(), window, {0, 0, 1, 1}));
  EXPECT_TRUE(wait_for_normal_rect(platform(), window, {0, 0, 1, 1}));
  EXPECT_TRUE(wait_until_not_minimized(platform(), window));
  EXPECT_TRUE(wait_for_maximized_state(platform(), window, true));
  // Time is virtual, so even a single poll sleep would show here.
  EXPECT_EQ(elapsed(), 0ns);
}

TEST_F(PlacementOperations, WaitsTestTheConditionBeforeTheDeadline) {
  // Holds at once: no sleep.
  EXPECT_TRUE(wait_for_outer_rect(platform(), window, described.normal));
  EXPECT_TRUE(wait_for_maximized_state(platform(), window, false));
  EXPECT_TRUE(wait_until_not_minimized(platform(), window));
  EXPECT_EQ(elapsed(), 0ns);

  // A move that lands exactly at the deadline still counts; one poll later does not.
  const platform::ScreenRect moved{2000, 100, 2800, 700};
  // The request returns at once and the window moves 1500 ms later, which is the whole length of
  // the wait. The final check therefore has to look at the rectangle before it looks at the clock.
  sim().set_move_response(window.hwnd, {SimMoveResponse::Kind::Apply, 1500ms, {}});
  ASSERT_TRUE(
      platform().window_manager->set_window_pos(window.hwnd, 0, 2000, 100, 800, 600, k_move_flags));
  EXPECT_TRUE(wait_for_outer_rect(platform(), window, moved));
  EXPECT_EQ(elapsed(), 1500ms);

  // 20 ms past the deadline: the wait must give up at 1500 ms with the window still at its old
  // place.
  sim().set_move_response(window.hwnd, {SimMoveResponse::Kind::Apply, 1520ms, {}});
  ASSERT_TRUE(
      platform().window_manager->set_window_pos(window.hwnd, 0, 100, 140, 800, 600, k_move_flags));
  // The clock already stands at 1500 ms from the first wait, so the origin of `elapsed` is moved
  // up to measure the second one alone.
  start = platform().clock->now();
  EXPECT_FALSE(wait_for_outer_rect(platform(), window, described.normal));
  EXPECT_EQ(elapsed(), 1500ms);
  // The late move is still 20 ms away, so the window is found on the second monitor at once.
  EXPECT_TRUE(wait_for_window_monitor(platform(), window, {1920, 0, 3840, 1080}));
  EXPECT_FALSE(wait_for_maximized_state(platform(), window, true));
}

TEST_F(PlacementOperations, MonitorWaitNeedsTheRectangleOnAMonitor) {
  EXPECT_TRUE(wait_for_window_monitor(platform(), window, {0, 0, 1920, 1080}));
  EXPECT_FALSE(wait_for_window_monitor(platform(), window, {1920, 0, 3840, 1080}));
  // This rectangle touches no monitor. Falling back to the nearest one would give the primary,
  // where the window is, and wrongly report success.
  EXPECT_FALSE(wait_for_window_monitor(platform(), window, {-500, -500, -100, -100}));
}

TEST_F(PlacementOperations, AlignmentMovesThroughTheWorkspaceOffset) {
  // Already right: one placement read, no move.
  EXPECT_TRUE(align_normal_rect(platform(), window, {100, 100, 900, 700}));
  EXPECT_EQ(calls(k_fault_get_window_placement), 1u);
  EXPECT_EQ(calls(k_fault_set_window_pos), 0u);

  // Workspace (300, 200)-(1300, 900) is screen (300, 240)-(1300, 940) under the top taskbar.
  sim().set_move_response(window.hwnd, {SimMoveResponse::Kind::Apply, 100ms, {}});
  // The saved rectangle is in workspace coordinates but a move takes screen coordinates, so the
  // 40-pixel taskbar is added to top and bottom: 200 becomes 240 and 900 becomes 940. Left and
  // right stay as they are.
  EXPECT_TRUE(align_normal_rect(platform(), window, {300, 200, 1300, 900}));
  EXPECT_EQ(calls(k_fault_set_window_pos), 1u);
  EXPECT_EQ(sim().foreign_window(window.hwnd)->outer, (platform::ScreenRect{300, 240, 1300, 940}));
}

TEST_F(PlacementOperations, AlignmentGivesUpAfterThreeMoves) {
  // The move call succeeds but the window stays put, so the error is about not settling rather
  // than about a failed call.
  sim().set_move_response(window.hwnd, {SimMoveResponse::Kind::Ignore, {}, {}});
  auto aligned = align_normal_rect(platform(), window, {300, 200, 1300, 900});
  ASSERT_FALSE(aligned);
  EXPECT_EQ(aligned.error(),
            "normal rectangle alignment did not settle (pid 4000, class SimDocument, "
            "maximized=false)");
  EXPECT_EQ(calls(k_fault_set_window_pos), 3u);
  // Every move is followed by one full wait of 1500 ms, 4500 ms in all, with no further pause
  // between attempts.
  EXPECT_EQ(elapsed(), 3 * 1500ms);
}

TEST_F(PlacementOperations, FailedCallsNameTheWindowAndTheirCode) {
  // The next move fails with error code 0. The message must still carry the code, as the check for
  // the hexadecimal form below confirms.
  machine.faults().fail(k_fault_set_window_pos, 1, 0);
  auto aligned = align_normal_rect(platform(), window, {300, 200, 1300, 900});
  ASSERT_FALSE(aligned);
  EXPECT_EQ(aligned.error(), "normal rectangle alignment failed: " + platform::win32_error_text(0) +
                                 " (pid 4000, class SimDocument, maximized=false)");
  EXPECT_NE(aligned.error().find("(0x00000000)"), std::string::npos);

  machine.faults().fail(k_fault_get_window_rect, 1, platform::k_error_access_denied);
  EXPECT_EQ(error_of(read_window_rect(platform(), window)),
            "GetWindowRect failed: " + platform::win32_error_text(5) +
                " (pid 4000, class SimDocument, maximized=false)");
  // Alignment has to read the placement before it can decide on a move, so a failed read ends it
  // with that read's own error.
  machine.faults().fail(k_fault_get_window_placement, 1, platform::k_error_access_denied);
  EXPECT_EQ(error_of(align_normal_rect(platform(), window, {0, 0, 10, 10})),
            "GetWindowPlacement failed: " + platform::win32_error_text(5) +
                " (pid 4000, class SimDocument, maximized=false)");
}

// The target comes from the argument and the saved rectangle from the record, so both can be
// printed without the window. Each failed read is embedded as Err with its own context, which is
// why the context appears three times.
TEST_F(PlacementOperations, MismatchTextOfAVanishedWindowShowsBothReadsAsErrors) {
  sim().vanish(window.hwnd);
  const std::string gone = platform::win32_error_text(platform::k_error_invalid_window_handle);
  const std::string context = " (pid 4000, class SimDocument, maximized=false)";
  EXPECT_EQ(placement_mismatch_error(platform(), window, "window did not reach the virtual display",
                                     {1920, 0, 3840, 1080}),
            "window did not reach the virtual display; target=RECT { left: 1920, top: 0, right: "
            "3840, bottom: 1080 }; saved-normal=RECT { left: 100, top: 100, right: 900, bottom: "
            "700 }; actual-outer=Err(\"GetWindowRect failed: " +
                gone + context + "\"); actual-placement=Err(\"GetWindowPlacement failed: " + gone +
                context + "\"); zoomed=false" + context);
}

TEST_F(PlacementOperations, StateRecordDescribesTheWindow) {
  config::testing::start_logging();
  // Set by hand so that the record shows the Some form, while the target passed as nullopt shows
  // None. The display id is printed in escaped form, with each of its backslashes doubled.
  window.normal_anchor = NormalAnchor{testing::k_primary_id, {0, -40}, false};
  log_window_state(platform(), "restore-check", window, std::nullopt);
  auto records = config::testing::logged("windows", "restore-check");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, diagnostics::Level::Debug);
  EXPECT_EQ(records[0].message,
            "host-pid=1000 pid=4000 hwnd=HWND(0x10010) class=SimDocument target=None "
            "saved-outer=RECT { left: 100, top: 140, right: 900, bottom: 740 } saved-normal=RECT "
            "{ left: 100, top: 100, right: 900, bottom: 700 } normal-anchor=Some(NormalAnchor { "
            "display_id: \"\\\\\\\\?\\\\DISPLAY#SIM0001#1\", origin: POINT { x: 0, y: -40 }, "
            "defaulted: false }) saved-maximized=false moved=false same-window=true "
            "actual-outer=Ok(RECT { left: 100, top: 140, right: 900, bottom: 740 }) "
            "actual-placement=Ok(WINDOWPLACEMENT { length: 44, flags: WINDOWPLACEMENT_FLAGS(0), "
            "showCmd: 1, ptMinPosition: POINT { x: -1, y: -1 }, ptMaxPosition: POINT { x: -1, y: "
            "-1 }, rcNormalPosition: RECT { left: 100, top: 100, right: 900, bottom: 700 } }) "
            "zoomed=false iconic=false dpi=96");
}

}  // namespace
}  // namespace zavo::window_migration
