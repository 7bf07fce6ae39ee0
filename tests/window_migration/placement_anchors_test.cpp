// Saved placements re-aimed at the displays of the moment: a display that moved carries its
// windows, a display that went sends them to the default place on the primary, and a pass over
// several windows changes all of them or none.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "display/display_info.h"
#include "platform/sim/sim_window_manager.h"
#include "support/error_of.h"
#include "support/log_capture.h"
#include "window_fixture.h"
#include "window_migration/placement_anchors.h"

namespace zavo::window_migration {
namespace {

using testing::k_primary_id;
using testing::k_second_id;

// The primary at the origin with a 40-pixel taskbar along its top edge, the second display
// to its right, without one.
std::vector<DisplayWorkArea> two_displays(std::int32_t second_left = 1920) {
  return {{k_primary_id, {0, 0, 1920, 1080}, {0, 40, 1920, 1080}, true},
          {k_second_id,
           {second_left, 0, second_left + 1920, 1080},
           {second_left, 0, second_left + 1920, 1080},
           false}};
}

std::string last_default_warning() {
  auto records = config::testing::logged("windows", "placement-default");
  return records.empty() ? "" : records.back().message;
}

TEST(PlacementAnchors, WorkAreasComeFromTheMonitors) {
  testing::WindowFixture fixture;
  display::DisplayInfo primary;
  primary.id = k_primary_id;
  primary.right = 1920;
  primary.bottom = 1080;
  primary.primary = true;
  auto area = work_area_for(fixture.platform(), primary);
  ASSERT_TRUE(area) << area.error();
  EXPECT_EQ(*area, two_displays()[0]);

  fixture.machine.faults().fail(platform::sim::k_fault_get_monitor_info, 1, 5);
  EXPECT_EQ(error_of(work_area_for(fixture.platform(), primary)),
            std::string("could not read work area for ") + k_primary_id);
  display::DisplayInfo nowhere = primary;
  nowhere.left = -5000;
  nowhere.right = -4000;
  EXPECT_EQ(error_of(work_area_for(fixture.platform(), nowhere)),
            "window placement rectangle is not attached to a monitor");
}

TEST(PlacementAnchors, OffsetsAreCheckedInOrder) {
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(*offset_window_rect({1, 2, 3, 4}, 10, -20), (Rect{11, -18, 13, -16}));
  EXPECT_EQ(error_of(offset_window_rect({max, 0, max, 0}, 1, 0)),
            "window rectangle left coordinate overflowed");
  EXPECT_EQ(error_of(offset_window_rect({0, min, 0, 0}, 0, -1)),
            "window rectangle top coordinate overflowed");
  EXPECT_EQ(error_of(offset_window_rect({0, 0, max, max}, 1, 1)),
            "window rectangle right coordinate overflowed");
  EXPECT_EQ(error_of(offset_window_rect({0, 0, 0, max}, 0, 1)),
            "window rectangle bottom coordinate overflowed");
}

TEST(PlacementAnchors, AnchoredRectanglesFollowTheirDisplay) {
  config::testing::start_logging();
  // Workspace origin of the second display at 1920: (1920, 0); after it moved 1920 left: (0, 0).
  // Only the second display's own place matters here.
  const NormalAnchor anchor{k_second_id, {1920, 0}, false};
  const Rect saved{2020, 100, 2820, 700};
  auto moved = resolve_anchored_rect(saved, anchor, false, two_displays(0));
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, (AnchoredRect{{100, 100, 900, 700}, {k_second_id, {0, 0}, false}}));

  // On the primary the origin carries the taskbar: (0, -40) in workspace, (0, 0) for a tool.
  auto on_primary = resolve_anchored_rect({10, 10, 50, 50}, {k_primary_id, {0, -40}, false}, false,
                                          two_displays());
  EXPECT_EQ(on_primary->anchor.origin, (Point{0, -40}));
  auto tool =
      resolve_anchored_rect({10, 10, 50, 50}, {k_primary_id, {0, 0}, false}, true, two_displays());
  EXPECT_EQ(*tool, (AnchoredRect{{10, 10, 50, 50}, {k_primary_id, {0, 0}, false}}));

  // One pixel inside the second display's work area is on it.
  auto inside = resolve_anchored_rect({3839, 100, 4000, 200}, {k_second_id, {1920, 0}, false},
                                      false, two_displays());
  EXPECT_FALSE(inside->anchor.defaulted);

  // Ids are matched byte for byte.
  auto other_case = resolve_anchored_rect(saved, {"\\\\?\\display#sim0002#2", {1920, 0}, false},
                                          false, two_displays());
  EXPECT_TRUE(other_case->anchor.defaulted);
  EXPECT_EQ(other_case->anchor.display_id, k_primary_id);
}

TEST(PlacementAnchors, DefaultPlacementCentresOnThePrimaryWorkArea) {
  config::testing::start_logging();
  struct Case {
    const char* what;
    Rect saved;
    NormalAnchor anchor;
    std::vector<DisplayWorkArea> areas;
    Rect expected;
    const char* reason;
  };
  const std::vector<DisplayWorkArea> narrow{
      {k_primary_id, {0, 0, 1920, 1080}, {0, 40, 1, 1080}, true}};
  const std::vector<Case> cases{
      {"display gone",
       {100, 100, 900, 700},
       {"\\\\?\\GONE", {0, 0}, false},
       two_displays(),
       // 800x600 centred in the 1920x1040 work area, in workspace coordinates.
       {560, 220, 1360, 820},
       "saved display is no longer active"},
      {"larger than the work area",
       {0, 0, 4000, 3000},
       {"\\\\?\\GONE", {0, 0}, false},
       two_displays(),
       {0, 0, 1920, 1040},
       "saved display is no longer active"},
      {"empty",
       {500, 500, 500, 500},
       {k_second_id, {1920, 0}, false},
       two_displays(),
       {320, 173, 1600, 866},
       "saved rectangle is outside all work areas"},
      {"one pixel wide",
       {500, 500, 500, 500},
       {k_primary_id, {0, -40}, false},
       narrow,
       {0, 173, 1, 866},
       "saved rectangle is outside all work areas"},
      // Touching the second display's right edge from the outside.
      {"edge only",
       {3840, 100, 4000, 200},
       {k_second_id, {1920, 0}, false},
       two_displays(),
       {880, 470, 1040, 570},
       "saved rectangle is outside all work areas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto placed = resolve_anchored_rect(c.saved, c.anchor, false, c.areas);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(*placed, (AnchoredRect{c.expected, {k_primary_id, {0, -40}, true}}));
    EXPECT_EQ(last_default_warning().rfind(std::string(c.reason) + "; saved=", 0), 0u)
        << last_default_warning();
  }
  EXPECT_EQ(last_default_warning(),
            "saved rectangle is outside all work areas; saved=RECT { left: 3840, top: 100, right: "
            "4000, bottom: 200 }; primary=\\\\?\\DISPLAY#SIM0001#1; default=RECT { left: 880, "
            "top: 470, right: 1040, bottom: 570 }");

  EXPECT_EQ(error_of(default_window_placement({0, 0, 1, 1}, false, {}, "r")),
            "no active primary display for default window placement");
  const std::vector<DisplayWorkArea> empty{
      {k_primary_id, {0, 0, 1920, 1080}, {0, 40, 0, 1080}, true}};
  EXPECT_EQ(error_of(default_window_placement({0, 0, 1, 1}, false, empty, "r")),
            "primary display has no usable work area");
}

MigratedWindow record(Rect normal, std::optional<NormalAnchor> anchor) {
  MigratedWindow window;
  window.class_name = "SimDocument";
  window.saved_outer = {normal.left, normal.top + 40, normal.right, normal.bottom + 40};
  window.saved_placement.normal_position = normal;
  window.normal_anchor = std::move(anchor);
  return window;
}

TEST(PlacementAnchors, ResolvedPlacementsMoveOuterRectangles) {
  config::testing::start_logging();
  // Anchor holds: the outer rectangle moves with the target.
  auto held = resolve_window_placement(
      record({100, 100, 900, 700}, NormalAnchor{k_primary_id, {0, -40}, false}), -1920, 0,
      two_displays());
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(held->outer, (Rect{-1820, 140, -1020, 740}));
  EXPECT_EQ(held->default_monitor, std::nullopt);

  // A window that already carries a default monitor gets its outer rectangle from the placed
  // normal rectangle, in screen coordinates, even though the anchor resolves.
  auto carried = record({100, 100, 900, 700}, NormalAnchor{k_primary_id, {0, -40}, false});
  carried.default_monitor = Rect{0, 0, 1920, 1080};
  auto recomputed = resolve_window_placement(carried, 500, 500, two_displays());
  ASSERT_TRUE(recomputed) << recomputed.error();
  EXPECT_EQ(recomputed->outer, (Rect{100, 140, 900, 740}));
  EXPECT_EQ(recomputed->default_monitor, (Rect{0, 0, 1920, 1080}));

  // A maximized one keeps the shifted outer rectangle and loses the default monitor.
  carried.was_maximized = true;
  auto maximized = resolve_window_placement(carried, 500, 500, two_displays());
  EXPECT_EQ(maximized->outer, (Rect{600, 640, 1400, 1240}));
  EXPECT_EQ(maximized->default_monitor, std::nullopt);

  EXPECT_EQ(
      error_of(resolve_window_placement(record({0, 0, 1, 1}, std::nullopt), 0, 0, two_displays())),
      "saved normal rectangle has no display anchor");
}

TEST(PlacementAnchors, ASavedPlacementPassChangesAllOrNothing) {
  config::testing::start_logging();
  std::vector<MigratedWindow> windows{
      record({100, 100, 900, 700}, NormalAnchor{k_primary_id, {0, -40}, false}),
      record({2020, 100, 2820, 700}, NormalAnchor{k_second_id, {1920, 0}, false})};
  const auto before = windows;
  auto broken = windows;
  broken.push_back(record({0, 0, 10, 10}, std::nullopt));
  const auto broken_before = broken;
  EXPECT_EQ(error_of(resolve_saved_placements(broken, 0, 0, two_displays())),
            "saved normal rectangle has no display anchor");
  EXPECT_EQ(broken, broken_before);

  std::vector<MigratedWindow> none;
  EXPECT_TRUE(resolve_saved_placements(none, 0, 0, two_displays()));

  ASSERT_TRUE(resolve_saved_placements(windows, 0, 0, two_displays(0)));
  EXPECT_EQ(windows[0], before[0]);
  EXPECT_EQ(windows[1].saved_placement.normal_position, (Rect{100, 100, 900, 700}));
  EXPECT_EQ(windows[1].normal_anchor, (NormalAnchor{k_second_id, {0, 0}, false}));
  EXPECT_EQ(windows[1].saved_outer, before[1].saved_outer);
}

}  // namespace
}  // namespace zavo::window_migration
