#include "input/navigation/navigation_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/geometry_print.h"

namespace zavo::input {
namespace {

// Two desktop screens side by side; the left one is a virtual display shown on a smaller
// physical target to the right of everything.
constexpr Rect k_left_desktop{0, 0, 1920, 1080};
constexpr Rect k_left_shown{3840, 0, 5120, 720};
constexpr Rect k_right{1920, 0, 3840, 1080};

NavigationLayout side_by_side(std::size_t index, std::uint8_t buttons = 0) {
  NavigationLayout layout;
  layout.pairs = {{k_left_desktop, k_left_shown}, {k_right, k_right}};
  layout.index = index;
  layout.buttons = buttons;
  return layout;
}

// A screen with neighbours to its right and below, each shown where it is.
NavigationLayout cross(std::size_t index = 0) {
  NavigationLayout layout;
  for (const Rect rect : {Rect{0, 0, 100, 100}, Rect{100, 0, 200, 100}, Rect{0, 100, 100, 200}})
    layout.pairs.push_back({rect, rect});
  layout.index = index;
  return layout;
}

TEST(MapPointBetweenRects, MatchesFirstAndLastPixelsAndRoundsHalfUp) {
  constexpr auto high = std::numeric_limits<std::int32_t>::max();
  const Rect wide{0, 0, 1920, 1080};
  const Rect narrow{100, 50, 1380, 770};
  const struct {
    const char* name;
    Point point;
    Rect source;
    Rect destination;
    Point mapped;
  } cases[] = {
      {"first pixel", {0, 0}, wide, narrow, {100, 50}},
      {"last pixel", {1919, 1079}, wide, narrow, {1379, 769}},
      {"middle", {960, 540}, wide, narrow, {740, 410}},
      {"outside the source is clamped first", {-40, 5000}, wide, narrow, {100, 769}},
      {"one-pixel source", {7, 0}, {7, 0, 8, 1080}, narrow, {100, 50}},
      {"two-pixel source", {8, 1079}, {7, 0, 9, 1080}, narrow, {1379, 769}},
      {"near the 32-bit limit", {high - 1, 0}, {high - 2, 0, high, 1}, {0, 0, 10, 1}, {9, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map_point_between_rects(c.point, c.source, c.destination), c.mapped);
  }
}

TEST(FindContainingRect, PrefersTheDesktopThatHoldsThePoint) {
  const std::vector<ScreenPair> pairs{{{0, 0, 100, 100}, {200, 0, 300, 100}},
                                      {{200, 0, 300, 100}, {400, 0, 500, 100}}};
  const struct {
    Point point;
    std::optional<std::size_t> index;
  } cases[] = {
      {{250, 50}, 1},  // the second desktop, though the first pair shows itself there
      {{50, 50}, 0},
      {{450, 50}, 1},  // only a shown rectangle holds it
      {{1000, 50}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point.x);
    const auto layout = find_containing_rect(pairs, c.point, 4);
    ASSERT_EQ(layout.has_value(), c.index.has_value());
    if (!layout) continue;
    EXPECT_EQ(layout->index, *c.index);
    EXPECT_EQ(layout->pairs, pairs);
    EXPECT_EQ(layout->buttons, 4);
    EXPECT_EQ(layout->jump_pending, 0u);
  }
}

TEST(FindContainingRect, RefusesListsItCannotNavigate) {
  const Rect a{0, 0, 100, 100};
  const Rect b{100, 0, 200, 100};
  const struct {
    const char* name;
    std::vector<ScreenPair> pairs;
  } cases[] = {
      {"empty", {}},
      {"an empty desktop", {{a, a}, {{100, 0, 100, 100}, b}}},
      {"an empty shown rectangle", {{a, a}, {b, {100, 0, 200, 0}}}},
      {"overlapping desktops", {{a, a}, {{99, 0, 200, 100}, {300, 0, 400, 100}}}},
      {"overlapping shown rectangles", {{a, a}, {b, {50, 50, 60, 60}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(find_containing_rect(c.pairs, {10, 10}, 0).has_value());
  }
}

TEST(NavigationStartPoint, ShowsThePointOnItsScreenOnePixelInside) {
  NavigationLayout small;
  small.pairs = {{{0, 0, 2, 2}, {10, 10, 12, 12}}, {{2, 0, 5, 3}, {20, 20, 23, 23}}};
  const struct {
    const char* name;
    NavigationLayout layout;
    Point point;
    Point start;
  } cases[] = {
      {"mapped onto the target", side_by_side(0), {960, 540}, {4480, 360}},
      {"corner moves in", side_by_side(0), {0, 0}, {3841, 1}},
      {"outside the desktop is clamped", side_by_side(0), {-50, 2000}, {3841, 718}},
      {"two pixels: no inset", small, {0, 0}, {10, 10}},
      {"three pixels: inset",
       [&] {
         auto l = small;
         l.index = 1;
         return l;
       }(),
       {2, 0},
       {21, 21}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(navigation_start_point(c.layout, c.point), c.start);
  }
}

TEST(ClampIntoRect, CrossesIntoTheDesktopNeighbourAtItsShownPlace) {
  // One pixel past the right screen's left edge: into the left screen as shown, one pixel in
  // from its last column, y scaled onto the smaller target.
  auto layout = side_by_side(1);
  EXPECT_EQ(clamp_into_rect(layout, {1919, 540}, {1920, 540}), (Point{5118, 360}));
  EXPECT_EQ(layout.index, 0u);

  // Out of the left screen's shown right edge: into the right screen, carried past the edge.
  layout = side_by_side(0);
  EXPECT_EQ(clamp_into_rect(layout, {5125, 300}, {5119, 300}), (Point{1928, 450}));
  EXPECT_EQ(layout.index, 1u);
}

TEST(ClampIntoRect, StaysOnTheScreenWhereNoNeighbourTakesIt) {
  // A held button keeps the cursor on its screen although a neighbour touches.
  auto held = side_by_side(0, 1);
  EXPECT_EQ(clamp_into_rect(held, {5125, 300}, {5119, 300}), (Point{5119, 300}));
  EXPECT_EQ(held.index, 0u);

  // Below the left screen's target, the right screen's right edge touches nothing.
  auto alone = side_by_side(1);
  EXPECT_EQ(clamp_into_rect(alone, {3845, 900}, {3839, 900}), (Point{3839, 900}));
  EXPECT_EQ(alone.index, 1u);

  // A move inside the screen is left alone.
  EXPECT_EQ(clamp_into_rect(alone, {3000, 500}, {3839, 500}), (Point{3000, 500}));
}

TEST(ClampIntoRect, AMirrorsScreenBordersWhatTouchesItsTarget) {
  // The right screen's right edge touches no desktop, but the left screen's target lies there:
  // the cursor crosses onto it as the screens stand, past the edge as far as it was pushed and at
  // least one pixel in.
  auto layout = side_by_side(1);
  EXPECT_EQ(clamp_into_rect(layout, {3845, 500}, {3839, 500}), (Point{3845, 500}));
  EXPECT_EQ(layout.index, 0u);
  // And back out of the target's left edge onto the right screen.
  EXPECT_EQ(clamp_into_rect(layout, {3835, 300}, {3840, 300}), (Point{3835, 300}));
  EXPECT_EQ(layout.index, 1u);
  EXPECT_EQ(step_across_edge(layout, 3, 0, {3839, 300}), (Point{3841, 300}));
  EXPECT_EQ(layout.index, 0u);
  // Two screens shown where they are never border each other this way: only their desktops do.
  auto plain = cross(1);
  EXPECT_EQ(clamp_into_rect(plain, {100, 150}, {150, 50}), (Point{100, 99}));
  EXPECT_EQ(plain.index, 1u);
}

TEST(ClampIntoRect, TakesTheEdgeCrossedFirst) {
  // Through the bottom-right corner with equal t: the right edge wins.
  auto corner = cross();
  EXPECT_EQ(clamp_into_rect(corner, {100, 100}, {98, 98}), (Point{101, 99}));
  EXPECT_EQ(corner.index, 1u);

  // The top edge is reached sooner than the right one; nothing lies above, so the cursor stops
  // there rather than moving right.
  auto top_first = cross();
  EXPECT_EQ(clamp_into_rect(top_first, {101, -1}, {50, 2}), (Point{99, 0}));
  EXPECT_EQ(top_first.index, 0u);

  // Straight down into the screen below.
  auto down = cross();
  EXPECT_EQ(clamp_into_rect(down, {40, 100}, {40, 99}), (Point{40, 101}));
  EXPECT_EQ(down.index, 2u);
}

TEST(StepAcrossEdge, PushesThroughOnlyTheEdgeTheMotionPressesOn) {
  auto layout = side_by_side(1);
  EXPECT_EQ(step_across_edge(layout, 3, 0, {1920, 540}), (Point{1920, 540}));
  EXPECT_EQ(layout.index, 1u);
  EXPECT_EQ(step_across_edge(layout, 0, -5, {2500, 540}), (Point{2500, 540}));
  EXPECT_EQ(step_across_edge(layout, -3, 0, {1920, 540}), (Point{5118, 360}));
  EXPECT_EQ(layout.index, 0u);
  // A cursor off the current screen is not moved.
  EXPECT_EQ(step_across_edge(layout, -3, 0, {0, 0}), (Point{0, 0}));
}

}  // namespace
}  // namespace zavo::input
