/*
 * Carries a cursor across screens that each have a place on the desktop and a place where they are
 * shown. `find_containing_rect` checks the pairs and picks the current screen, and
 * `navigation_start_point` puts the cursor on its shown rectangle. Later moves end in
 * `clamp_into_rect`, directly or through `step_across_edge` for a push against an edge. Moves come
 * in and go out in shown coordinates, while neighbours are looked up on the desktop first.
 * `layout.index` ties the calls together: it has to name the screen the last returned point lies
 * on.
 */
#include "input/navigation/navigation_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/saturating.h"

namespace zavo::input {

namespace {

enum class Edge { Left, Right, Top, Bottom };

// `high` is exclusive, so [0, 1920) limits v to 1..1918, off both edge pixels. An extent of 1 or 2
// has no inner pixel and keeps its full range. The extent is taken in 64 bits because `high - low`
// can overflow 32.
std::int32_t inset_axis(std::int32_t v, std::int32_t low, std::int32_t high) {
  if (std::int64_t{high} - low > 2) return std::clamp(v, low + 1, high - 2);
  return std::clamp(v, low, high - 1);
}

std::int32_t inset_x(const Rect& rect, std::int32_t x) {
  return inset_axis(x, rect.left, rect.right);
}
std::int32_t inset_y(const Rect& rect, std::int32_t y) {
  return inset_axis(y, rect.top, rect.bottom);
}

// t of a crossing, limited to [0, 1]; a zero denominator gives 0.
double crossing_t(std::int32_t edge, std::int32_t from, std::int32_t to) {
  // Subtracting as doubles keeps far-apart coordinates from overflowing.
  const double denominator = static_cast<double>(to) - from;
  if (denominator == 0.0) return 0.0;
  return std::clamp((static_cast<double>(edge) - from) / denominator, 0.0, 1.0);
}

std::int32_t round_saturated(double value) {
  return saturate_cast<std::int32_t>(std::round(value));
}

// Moves v one pixel outward only when it sits on an edge pixel and delta pushes that way; the size
// of delta does not matter. In [0, 1920), v = 0 with delta = -40 gives -1, while v = 5 stays 5.
std::int32_t step_axis(std::int32_t v, std::int32_t delta, std::int32_t low, std::int32_t high) {
  if (v == low && delta < 0) return v == std::numeric_limits<std::int32_t>::min() ? v : v - 1;
  if (delta > 0 && v == high - 1) return v == std::numeric_limits<std::int32_t>::max() ? v : v + 1;
  return v;
}

// Edges are exclusive, so touching means equal coordinates with no gap: [0, 1920) and [1920, 3840)
// touch. Only the coordinate of `at` that runs along the edge is tested.
bool touches(const Rect& a, const Rect& other, Edge edge, Point at) {
  switch (edge) {
    case Edge::Left:
      return other.right == a.left && other.top <= at.y && at.y < other.bottom;
    case Edge::Right:
      return other.left == a.right && other.top <= at.y && at.y < other.bottom;
    case Edge::Top:
      return other.bottom == a.top && other.left <= at.x && at.x < other.right;
    case Edge::Bottom:
      return other.top == a.bottom && other.left <= at.x && at.x < other.right;
  }
  return false;
}

bool any_overlap(const std::vector<ScreenPair>& pairs, Rect ScreenPair::*member) {
  for (std::size_t i = 0; i < pairs.size(); ++i)
    for (std::size_t j = i + 1; j < pairs.size(); ++j)
      if (overlaps(pairs[i].*member, pairs[j].*member)) return true;
  return false;
}

}  // namespace

std::optional<NavigationLayout> find_containing_rect(std::vector<ScreenPair> pairs, Point point,
                                                     std::uint8_t buttons) {
  if (pairs.empty()) return std::nullopt;
  for (const ScreenPair& pair : pairs)
    if (pair.desktop_rect.empty() || pair.shown_rect.empty()) return std::nullopt;
  // Each set is checked on its own, so one screen's desktop rectangle may still cover another's
  // shown one, as a mirror target does.
  if (any_overlap(pairs, &ScreenPair::desktop_rect) || any_overlap(pairs, &ScreenPair::shown_rect))
    return std::nullopt;
  auto holds = [&](Rect ScreenPair::*member) {
    return std::find_if(pairs.begin(), pairs.end(),
                        [&](const ScreenPair& pair) { return contains(pair.*member, point); });
  };
  // A point can lie in one pair's desktop and in another's shown rectangle, so the desktop pass
  // must finish first.
  auto found = holds(&ScreenPair::desktop_rect);
  if (found == pairs.end()) found = holds(&ScreenPair::shown_rect);
  if (found == pairs.end()) return std::nullopt;
  NavigationLayout layout;
  // Taken before the move below, while `pairs` still owns the elements.
  layout.index = static_cast<std::size_t>(found - pairs.begin());
  layout.pairs = std::move(pairs);
  layout.buttons = buttons;
  return layout;
}

Point navigation_start_point(const NavigationLayout& layout, Point point) {
  const ScreenPair& pair = layout.pairs[layout.index];
  // A point on the desktop rectangle is scaled to the shown one. A point that matched only the
  // shown rectangle is already in place.
  const Point shown = contains(pair.desktop_rect, point)
                          ? map_point_between_rects(point, pair.desktop_rect, pair.shown_rect)
                          : clamp_point(pair.shown_rect, point);
  return {inset_x(pair.shown_rect, shown.x), inset_y(pair.shown_rect, shown.y)};
}

Point step_across_edge(NavigationLayout& layout, std::int32_t dx, std::int32_t dy, Point point) {
  const Rect& shown = layout.pairs[layout.index].shown_rect;
  if (!contains(shown, point)) return point;
  const Point stepped{step_axis(point.x, dx, shown.left, shown.right),
                      step_axis(point.y, dy, shown.top, shown.bottom)};
  if (stepped == point) return point;
  // The stepped point is one pixel outside, which counts as a crossing with t = 0.
  return clamp_into_rect(layout, stepped, point);
}

Point clamp_into_rect(NavigationLayout& layout, Point point, Point previous) {
  const std::size_t k = layout.index;
  const Rect& desktop = layout.pairs[k].desktop_rect;
  const Rect& shown = layout.pairs[k].shown_rect;
  const Point clamped = clamp_point(shown, point);
  // A held button pins the cursor to the current screen, so a drag never changes `index`.
  if (layout.buttons != 0) return clamped;
  const Point from = clamp_point(shown, previous);

  struct Crossing {
    Edge edge;
    bool crossed;
    double t;
  };
  // Reaching the edge pixel is enough to cross, if the move heads that way. With a shown area of
  // 1920 by 1080, a move from (1900, 1000) to (1938, 1395) has t = 19/38 = 0.5 for the right edge
  // and 79/395 = 0.2 for the bottom.
  const std::array<Crossing, 4> crossings = {{
      {Edge::Left, point.x < from.x && point.x <= shown.left,
       crossing_t(shown.left, from.x, point.x)},
      {Edge::Right, point.x > from.x && point.x >= shown.right - 1,
       crossing_t(shown.right - 1, from.x, point.x)},
      {Edge::Top, point.y < from.y && point.y <= shown.top, crossing_t(shown.top, from.y, point.y)},
      {Edge::Bottom, point.y > from.y && point.y >= shown.bottom - 1,
       crossing_t(shown.bottom - 1, from.y, point.y)},
  }};
  const Crossing* best = nullptr;
  // The smallest t wins. The strict comparison keeps the earlier entry on a tie, so a push into a
  // corner goes left or right before up or down.
  for (const Crossing& crossing : crossings)
    if (crossing.crossed && (best == nullptr || crossing.t < best->t)) best = &crossing;
  if (best == nullptr) return clamped;

  const double t = best->t;
  // Where the move meets that edge; in the example above (1908, 1079).
  const Point at{
      round_saturated(from.x + t * (static_cast<double>(point.x) - from.x)),
      round_saturated(from.y + t * (static_cast<double>(point.y) - from.y)),
  };
  const Point on_desktop = map_point_between_rects(clamp_point(shown, at), shown, desktop);

  std::size_t j = 0;
  for (; j < layout.pairs.size(); ++j)
    if (j != k && touches(desktop, layout.pairs[j].desktop_rect, best->edge, on_desktop)) break;
  if (j == layout.pairs.size()) {
    // A screen shown on a mirror target also borders what touches that target on the desk, and
    // the other way round: the cursor crosses as the screens stand, straight onto the other's
    // shown rectangle.
    const Point on_shown = clamp_point(shown, at);
    for (j = 0; j < layout.pairs.size(); ++j) {
      const ScreenPair& other = layout.pairs[j];
      // Two screens both shown in their own place would only repeat the desktop test that just
      // failed.
      const bool mirrored = shown != desktop || other.shown_rect != other.desktop_rect;
      if (j != k && mirrored && touches(shown, other.shown_rect, best->edge, on_shown)) break;
    }
    if (j == layout.pairs.size()) return clamped;
    const Rect& next = layout.pairs[j].shown_rect;
    Point landed = clamp_point(next, point);
    if (best->edge == Edge::Left || best->edge == Edge::Right)
      landed.x = inset_x(next, landed.x);
    else
      landed.y = inset_y(next, landed.y);
    layout.index = j;
    return landed;
  }

  // Left unclamped so that the overshoot survives the change of scale. From shown [0, 1001) to
  // desktop [0, 501), x = 1100 becomes 550, still 50 past the last pixel.
  const Point carried{
      scale_axis_unclamped(std::int64_t{point.x} - shown.left, shown.left, shown.right,
                           desktop.left, desktop.right),
      scale_axis_unclamped(std::int64_t{point.y} - shown.top, shown.top, shown.bottom, desktop.top,
                           desktop.bottom),
  };
  const ScreenPair& next = layout.pairs[j];
  Point landed = map_point_between_rects(clamp_point(next.desktop_rect, carried), next.desktop_rect,
                                         next.shown_rect);
  // Only the crossed axis is inset. On the edge pixel itself, the smallest push back would leave
  // the screen again.
  if (best->edge == Edge::Left || best->edge == Edge::Right)
    landed.x = inset_x(next.shown_rect, landed.x);
  else
    landed.y = inset_y(next.shown_rect, landed.y);
  // Changes together with the returned point, which now lies in the new screen's shown rectangle.
  layout.index = j;
  return landed;
}

}  // namespace zavo::input
