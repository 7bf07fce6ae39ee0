// Re-aiming a running migration after the displays moved: the saved rectangles follow the
// target, the scanner is started again on the new rectangles, and a failed re-aim changes no
// record and still lets the stop bring every window back.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "migration_fixture.h"
#include "support/log_capture.h"

namespace zavo::window_migration {
namespace {

using platform::sim::SimForeignWindow;
using testing::k_primary_rect;
using testing::k_source_rect;

// Works on its own copy and shifts only left and right, so the id, the height and the caller's
// display stay as they are.
display::DisplayInfo moved_by(display::DisplayInfo display, std::int32_t dx) {
  display.left += dx;
  display.right += dx;
  return display;
}

// A migration of two windows on the primary, one of them maximized, with the recording scanner.
struct RunningMigration : testing::MigrationFixture {
  // Uses EXPECT because the fatal ASSERT macros return from the function and cannot be used in a
  // constructor. After a failed start guard stays null, which is why the later steps test it
  // first.
  RunningMigration() {
    config::testing::start_logging();
    plain = add({100, 140, 900, 740});
    maximized = add({300, 240, 1100, 840}, true);
    auto started = begin();
    EXPECT_TRUE(started) << started.error();
    if (started) guard = std::move(*started);
    if (guard) before = records(*guard);
    EXPECT_EQ(before.size(), 2u);
  }
  platform::WindowHandle plain = 0;
  platform::WindowHandle maximized = 0;
  std::unique_ptr<WindowMigrationGuard> guard;
  // The records right after the start, kept as the reference for what a re-aim changed.
  std::vector<MigratedWindow> before;
};

class MigrationTarget : public ::testing::Test, public RunningMigration {};

TEST_F(MigrationTarget, SameCornerKeepsTheOuterRectanglesButAnchorsTheNormalOnesAgain) {
  // The taskbar moved from the top edge to the left one: the workspace moved, the target not.
  sim().set_work_area_insets(testing::k_primary_id, {40, 0, 0, 0});
  // Held on to here because the update replaces the flag in the state, and the old one must still
  // be readable afterwards.
  const auto old_flag = guard->state().stop_flag;
  ASSERT_TRUE(guard->update_migration_target(primary_info, source_info));

  const auto after = records(*guard);
  ASSERT_EQ(after.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i].saved_outer, before[i].saved_outer);
    EXPECT_EQ(after[i].hwnd, before[i].hwnd);
    EXPECT_EQ(after[i].moved, before[i].moved);
    EXPECT_EQ(after[i].normal_anchor->origin, (Point{-40, 0}));
  }
  // Workspace (100, 100) under a top taskbar is (60, 140) under a left one.
  EXPECT_EQ(after[0].saved_placement.normal_position, (Rect{60, 140, 860, 740}));

  ASSERT_EQ(scanner.started.size(), 2u);
  // The old scanner is stopped and joined before its successor counts. The new one needs a fresh
  // flag, since the old flag stays set and would stop it at once.
  EXPECT_EQ(scanner.joined, 1);
  EXPECT_TRUE(old_flag->load());
  EXPECT_NE(guard->state().stop_flag, old_flag);
  EXPECT_FALSE(guard->state().stop_flag->load());
  EXPECT_EQ(scanner.started[1].stop_flag, guard->state().stop_flag);
  // The list and the migration number carry over, so the new scanner continues the same migration.
  EXPECT_EQ(scanner.started[1].window_list, guard->state().window_list);
  EXPECT_EQ(scanner.started[1].migration_number, guard->state().migration_number);
  EXPECT_NE(guard->state().scanner, nullptr);
}

TEST_F(MigrationTarget, TargetMovedRightShiftsTheSavedOuterRectangles) {
  const auto target = moved_by(primary_info, 1920);
  // The target now covers 1920 to 3840, where the virtual display was, so the side display serves
  // as the source.
  ASSERT_TRUE(guard->update_migration_target(target, side_info));
  const auto after = records(*guard);
  ASSERT_EQ(after.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Expected is the old rectangle plus the distance the target moved: 100 to 900 becomes 2020 to
    // 2820 for the plain window.
    Rect shifted = before[i].saved_outer;
    shifted.left += 1920;
    shifted.right += 1920;
    EXPECT_EQ(after[i].saved_outer, shifted);
  }
  EXPECT_EQ(guard->state().target_rect, (Rect{1920, 0, 3840, 1080}));
  ASSERT_FALSE(scanner.started.empty());
  EXPECT_EQ(scanner.started.back().target, (Rect{1920, 0, 3840, 1080}));
  EXPECT_EQ(scanner.started.back().source, testing::k_side_rect);
  // No window moves while it is re-aimed.
  EXPECT_EQ(state(plain).outer.left, 2020);
}

TEST(MigrationTargetFailure, LeavesTheRecordsAsTheyWere) {
  struct Case {
    std::string name;
    std::function<void(RunningMigration&, display::DisplayInfo&, display::DisplayInfo&)> arrange;
    std::string error;
    // Tells whether the failure comes after the old scanner was stopped. The two monitor checks
    // come before that and leave it running.
    bool scanner_stopped;
  };
  const std::vector<Case> cases = {
      {"target on no monitor",
       [](RunningMigration&, display::DisplayInfo& target, display::DisplayInfo&) {
         target = moved_by(target, -9000);
       },
       "updated target rectangle is not attached to a monitor", false},
      {"virtual display on no monitor",
       [](RunningMigration&, display::DisplayInfo&, display::DisplayInfo& source) {
         source = moved_by(source, 9000);
       },
       "updated virtual source rectangle is not attached to a monitor", false},
      {"horizontal offset overflows",
       [](RunningMigration& t, display::DisplayInfo&, display::DisplayInfo&) {
         // The offset is the new left edge minus the old one: 0 - (-2147483648) is 2147483648, one
         // more than a 32-bit integer holds.
         t.guard->state().target_rect.left = std::numeric_limits<std::int32_t>::min();
       },
       "updated target horizontal offset overflowed", true},
      {"vertical offset overflows",
       [](RunningMigration& t, display::DisplayInfo& target, display::DisplayInfo&) {
         target.top = 500;
         // The left edges still agree, so the horizontal offset is 0 and the vertical check is the
         // one that fails.
         t.guard->state().target_rect.top = std::numeric_limits<std::int32_t>::min();
       },
       "updated target vertical offset overflowed", true},
      {"the windows' display gone and no primary display",
       [](RunningMigration& t, display::DisplayInfo& target, display::DisplayInfo&) {
         // The saved anchors name the display removed here, so the windows need the default
         // placement, which requires a primary display.
         t.displays.remove_output(0);
         target = t.side_info;
       },
       "no active primary display for default window placement", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningMigration t;
    ASSERT_NE(t.guard, nullptr);
    auto target = t.primary_info;
    auto source = t.source_info;
    c.arrange(t, target, source);
    // Read after arrange, because two rows change this rectangle themselves and the update must
    // leave it as it found it.
    const Rect old_target = t.guard->state().target_rect;
    auto updated = t.guard->update_migration_target(target, source);
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error(), c.error);
    // No record may be half updated, even when the failure comes late, after the scanner has been
    // stopped.
    EXPECT_EQ(t.records(*t.guard), t.before);
    EXPECT_EQ(t.guard->state().target_rect, old_target);
    EXPECT_EQ(t.guard->state().scanner == nullptr, c.scanner_stopped);
    EXPECT_EQ(t.scanner.joined, c.scanner_stopped ? 1 : 0);
    // The one entry is the original start: a failed re-aim does not start a scanner again.
    EXPECT_EQ(t.scanner.started.size(), 1u);
    EXPECT_EQ(t.state(t.plain).outer.left, 2020);
  }
}

TEST_F(MigrationTarget, StoppedScannersWarningsAreLostAndTheGuardsKept) {
  guard->state().warnings = {"kept"};
  // These are what the old scanner hands over when it is joined. The update drops them and leaves
  // the guard's own list alone.
  scanner.warnings = {"from the old scanner"};
  ASSERT_TRUE(guard->update_migration_target(primary_info, source_info));
  EXPECT_EQ(guard->state().warnings, std::vector<std::string>{"kept"});
}

TEST_F(MigrationTarget, AfterAFailedRestartTheStopStillBringsEveryWindowBack) {
  scanner.failure = "failed to start window scanner: no thread";
  EXPECT_EQ(guard->update_migration_target(primary_info, source_info),
            (Status<std::string>{fail("failed to start window scanner: no thread")}));
  EXPECT_EQ(guard->state().scanner, nullptr);
  // Nobody scans now: a window that opens on the target stays there.
  const auto late = add({500, 500, 900, 900});
  // Has to work without a scanner too, since the failed restart left none, and comes before the
  // windows are brought back.
  guard->finish_window_scanner();
  ASSERT_TRUE(guard->restore_windows());
  EXPECT_EQ(state(plain).outer, (Rect{100, 140, 900, 740}));
  EXPECT_TRUE(state(maximized).window.maximized);
  EXPECT_EQ(state(maximized).outer, (Rect{0, 40, 1920, 1080}));
  // The late window was never recorded, so bringing the others back does not touch it.
  EXPECT_EQ(state(late).outer, (Rect{500, 500, 900, 900}));
}

}  // namespace
}  // namespace zavo::window_migration
