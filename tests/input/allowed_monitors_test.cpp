#include "input/navigation/allowed_monitors.h"

#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <vector>

#include "support/geometry_print.h"

namespace zavo::input {
namespace {

constexpr Rect k_left{0, 0, 1920, 1080};
constexpr Rect k_middle{1920, 0, 3840, 1080};
constexpr Rect k_virtual{3840, 0, 5760, 1080};

// Two physical displays and a virtual one shown on the middle display.
std::shared_ptr<const AllowedMonitors> mirrored_onto_middle() {
  const std::vector<Rect> displays{k_left, k_middle, k_virtual};
  const std::vector<MirrorRects> mirrors{{k_middle, k_virtual}};
  return build_allowed_monitors(mirrors, displays, true);
}

TEST(AllowedMonitors, AllowsEveryDisplayButTheTargetsAndPushesPointsOffThem) {
  const auto monitors = mirrored_onto_middle();
  ASSERT_NE(monitors, nullptr);
  EXPECT_EQ(monitors->allowed, (std::vector<Rect>{k_left, k_virtual}));
  EXPECT_EQ(monitors->targets, std::vector<Rect>{k_middle});
  EXPECT_EQ(monitors->entries, (std::vector<MirrorRects>{{k_middle, k_virtual}}));
  EXPECT_EQ(monitors->bounds, (Rect{0, 0, 5760, 1080}));

  EXPECT_TRUE(in_mirror_target(*monitors, {2000, 500}));
  EXPECT_FALSE(in_mirror_target(*monitors, {3840, 500}));
  EXPECT_EQ(clamp_to_allowed_monitors(*monitors, {2000, 500}), (Point{1919, 500}));
  // The virtual display is nearer, but the cursor goes to a screen of its own.
  EXPECT_EQ(monitors->physical, std::vector<Rect>{k_left});
  EXPECT_EQ(clamp_to_allowed_monitors(*monitors, {3700, 500}), (Point{1919, 500}));
  EXPECT_EQ(clamp_to_allowed_monitors(*monitors, {100, 100}), (Point{100, 100}));
}

TEST(AllowedMonitors, RefusesLayoutsItCannotTrust) {
  const Rect off_grid{3840, 0, 5000, 1080};
  const struct {
    const char* name;
    std::vector<Rect> displays;
    std::vector<MirrorRects> mirrors;
    bool known;
  } cases[] = {
      {"displays unread", {k_left, k_middle, k_virtual}, {{k_middle, k_virtual}}, false},
      {"no mirror", {k_left, k_middle, k_virtual}, {}, true},
      {"an empty display",
       {k_left, k_middle, k_virtual, {0, 0, 0, 10}},
       {{k_middle, k_virtual}},
       true},
      {"source is no display", {k_left, k_middle, k_virtual}, {{k_middle, off_grid}}, true},
      {"target is no display", {k_left, k_middle, k_virtual}, {{off_grid, k_virtual}}, true},
      {"two mirrors on one target",
       {k_left, k_middle, k_virtual, {5760, 0, 7680, 1080}},
       {{k_middle, k_virtual}, {k_middle, {5760, 0, 7680, 1080}}},
       true},
      {"source is its own target", {k_left, k_middle}, {{k_middle, k_middle}}, true},
      {"target is an earlier source",
       {k_middle, k_virtual},
       {{k_middle, k_virtual}, {k_virtual, k_middle}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_allowed_monitors(c.mirrors, c.displays, c.known), nullptr);
  }
}

TEST(AllowedMonitors, StaysOnThePreviousPointsDisplay) {
  const auto monitors = mirrored_onto_middle();
  ASSERT_NE(monitors, nullptr);
  // From the left display onto the virtual one: held back on the left display.
  EXPECT_EQ(clamp_from_previous(*monitors, {4000, 1200}, Point{10, 10}), (Point{1919, 1079}));
  // A previous point on the target itself, or none, falls back to the nearest display.
  EXPECT_EQ(clamp_from_previous(*monitors, {3800, 10}, Point{2000, 10}), (Point{1919, 10}));
  EXPECT_EQ(clamp_from_previous(*monitors, {3800, 10}, std::nullopt), (Point{1919, 10}));
}

TEST(AllowedMonitors, WithOnlyVirtualDisplaysLeftTheNearestOfThemTakesThePoint) {
  // The target is the only physical display.
  const std::vector<Rect> displays{k_middle, k_virtual};
  const std::vector<MirrorRects> mirrors{{k_middle, k_virtual}};
  const auto monitors = build_allowed_monitors(mirrors, displays, true);
  ASSERT_NE(monitors, nullptr);
  EXPECT_TRUE(monitors->physical.empty());
  EXPECT_EQ(clamp_to_allowed_monitors(*monitors, {2000, 500}), (Point{3840, 500}));
}

// A push out of target `mirror`, of two, and where it leaves: onto a physical display or the
// other target at `point`, or nowhere (`point` then empty).
struct ExitCase {
  const char* what;
  std::size_t mirror;
  Point beyond;
  EdgeExit::Kind kind;
  Point point;
};

void expect_exits(const AllowedMonitors& monitors, std::span<const ExitCase> cases) {
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const EdgeExit exit = exit_across_edge(monitors, c.mirror, c.beyond);
    EXPECT_EQ(exit.kind, c.kind);
    EXPECT_EQ(exit.point, c.point);
    if (c.kind == EdgeExit::Kind::Mirror) {
      EXPECT_EQ(exit.mirror, 1 - c.mirror);
    }
  }
}

TEST(AllowedMonitors, APushOutOfATargetLeavesOntoWhatAdjoinsItsEdge) {
  // The desk, two targets side by side and their virtual displays to the right.
  const Rect desk{0, 0, 1920, 1080}, a{1920, 0, 3840, 1080}, b{3840, 0, 5760, 1080};
  const Rect source_a{5760, 0, 7680, 1080}, source_b{7680, 0, 9600, 1080};
  const std::vector<Rect> displays{desk, a, b, source_a, source_b};
  const std::vector<MirrorRects> mirrors{{a, source_a}, {b, source_b}};
  const auto monitors = build_allowed_monitors(mirrors, displays, true);
  ASSERT_NE(monitors, nullptr);
  using Kind = EdgeExit::Kind;
  const ExitCase cases[] = {
      {"left of A onto the desk, at the matching height",
       0,
       {1915, 400},
       Kind::Physical,
       {1915, 400}},
      {"far past the desk's edge stays on the desk", 0, {-5000, 400}, Kind::Physical, {0, 400}},
      {"right of A into B", 0, {3845, 700}, Kind::Mirror, {3845, 700}},
      {"left of B into A", 1, {3830, 10}, Kind::Mirror, {3830, 10}},
      {"right of B is a virtual display: no way out", 1, {5770, 10}, Kind::None, {}},
      {"above A touches nothing", 0, {2000, -3}, Kind::None, {}},
      {"a corner leaves by its side", 0, {1900, 1200}, Kind::Physical, {1900, 1079}},
  };
  expect_exits(*monitors, cases);
}

TEST(AllowedMonitors, APushLandsWhereItPointsWhenThatTouchesTheTargetItLeaves) {
  // A beside the desk; B touches A only at A's bottom-right corner, D is beside A, C is above
  // D, touching A at its top-right corner, G floats above C with a gap; the virtual displays
  // lie left of the desk.
  const Rect desk{0, 0, 1920, 1080}, a{1920, 0, 3840, 1080}, b{3840, 1080, 5760, 2160};
  const Rect d{3840, 0, 5760, 1080}, c{3840, -1080, 5760, 0}, g{3840, -3000, 5760, -2000};
  const Rect source_a{-1920, 0, 0, 1080}, source_b{-3840, 0, -1920, 1080};
  const std::vector<Rect> displays{desk, a, b, d, c, g, source_a, source_b};
  const std::vector<MirrorRects> mirrors{{a, source_a}, {b, source_b}};
  const auto monitors = build_allowed_monitors(mirrors, displays, true);
  ASSERT_NE(monitors, nullptr);
  using Kind = EdgeExit::Kind;
  const ExitCase cases[] = {
      {"through A's corner into B", 0, {3845, 1085}, Kind::Mirror, {3845, 1085}},
      {"back through the corner into A", 1, {3835, 1075}, Kind::Mirror, {3835, 1075}},
      {"up-right onto the display above-right, not the one beside",
       0,
       {3850, -5},
       Kind::Physical,
       {3850, -5}},
      {"right along the edge onto the display beside", 0, {3850, 500}, Kind::Physical, {3850, 500}},
      {"a flick onto a display beyond a gap crosses the edge only",
       0,
       {4000, -2500},
       Kind::Physical,
       {4000, 0}},
      {"left of B, below A, is nothing", 1, {3830, 1500}, Kind::None, {}},
  };
  expect_exits(*monitors, cases);
}

TEST(NearestRect, BreaksTiesBySmallerLeftThenSmallerTop) {
  const Rect right{201, 0, 301, 100};
  const Rect left{0, 0, 100, 100};
  const Rect below{0, 201, 100, 301};
  const Rect above{0, 0, 100, 100};
  // 51 pixels from both sides: the later-listed but further-left rectangle wins.
  EXPECT_EQ(nearest_rect(std::vector<Rect>{right, left}, {150, 50}), left);
  EXPECT_EQ(nearest_rect(std::vector<Rect>{below, above}, {50, 150}), above);
  // Equal rectangles keep the first listed.
  const std::vector<Rect> twins{left, left};
  EXPECT_EQ(&nearest_rect(twins, {500, 500}), &twins[0]);
  // Squared distances past 64 bits: 2^64 + 2^62 - 2^33 + 1 against 2^63.
  constexpr auto low = std::numeric_limits<std::int32_t>::min();
  constexpr auto high = std::numeric_limits<std::int32_t>::max();
  const Rect far{low, 0, low + 1, 1};
  const Rect near{-1, 0, 0, 1};
  EXPECT_EQ(nearest_rect(std::vector<Rect>{far, near}, {high, low}), near);
}

}  // namespace
}  // namespace zavo::input
