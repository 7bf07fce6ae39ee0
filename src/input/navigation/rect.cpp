/*
 * Integer geometry on half-open rectangles: limiting a point, choosing the nearest rectangle and
 * scaling between pixel grids. `map_point_between_rects` treats the axes separately, clamping into
 * the source, scaling with `scale_axis_unclamped` and clamping into the destination. Nothing is
 * stored between calls. Rectangles must not be empty, since `std::clamp` needs its low bound not
 * above its high one.
 */
#include "input/navigation/rect.h"

#include <algorithm>

#include "base/saturating.h"

namespace zavo::input {

namespace {

// Distances between 32-bit coordinates can need 32 bits unsigned, so the sum of two squares can
// exceed 64 bits.
__extension__ using Int128 = __int128;
__extension__ using Uint128 = unsigned __int128;

// Distance from v to the nearest of the columns [low, high).
std::uint64_t axis_distance(std::int32_t v, std::int32_t low, std::int32_t high) {
  if (v < low) return static_cast<std::uint64_t>(std::int64_t{low} - v);
  if (v < high) return 0;
  // `high` is exclusive: for [0, 1920), v = 1920 is 1 away from the last pixel, 1919.
  return static_cast<std::uint64_t>(std::int64_t{v} - high + 1);
}

Uint128 squared_distance(const Rect& rect, Point point) {
  const Uint128 dx = axis_distance(point.x, rect.left, rect.right);
  const Uint128 dy = axis_distance(point.y, rect.top, rect.bottom);
  return dx * dx + dy * dy;
}

// C++ division truncates toward zero, which would round negative offsets the other way. Here -1 /
// 2 gives -1, not 0.
Int128 floor_divide(Int128 numerator, Int128 denominator) {
  Int128 quotient = numerator / denominator;
  if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
  return quotient;
}

std::int32_t map_axis(std::int32_t v, std::int32_t source_low, std::int32_t source_high,
                      std::int32_t destination_low, std::int32_t destination_high) {
  const std::int32_t clamped = std::clamp(v, source_low, source_high - 1);
  const std::int32_t mapped = scale_axis_unclamped(std::int64_t{clamped} - source_low, source_low,
                                                   source_high, destination_low, destination_high);
  return std::clamp(mapped, destination_low, destination_high - 1);
}

}  // namespace

Point clamp_point(const Rect& rect, Point point) {
  return {std::clamp(point.x, rect.left, rect.right - 1),
          std::clamp(point.y, rect.top, rect.bottom - 1)};
}

const Rect& nearest_rect(std::span<const Rect> rects, Point point) {
  // The result refers into the caller's span and lives only as long as its elements.
  const Rect* best = &rects.front();
  Uint128 best_distance = squared_distance(*best, point);
  for (const Rect& rect : rects.subspan(1)) {
    const Uint128 distance = squared_distance(rect, point);
    const bool nearer =
        distance < best_distance ||
        (distance == best_distance &&
         (rect.left < best->left || (rect.left == best->left && rect.top < best->top)));
    if (nearer) {
      best = &rect;
      best_distance = distance;
    }
  }
  return *best;
}

// Adding half the span before the floor rounds to the nearest pixel. From [0, 5) to [0, 3), last =
// 2 and span = 4: offset 1 gives (2 + 2) / 4 = 1, and offset 5 gives 12 / 4 = 3, one past the end.
std::int32_t scale_axis_unclamped(std::int64_t offset, std::int32_t source_low,
                                  std::int32_t source_high, std::int32_t destination_low,
                                  std::int32_t destination_high) {
  const Int128 last = Int128{destination_high} - destination_low - 1;
  // A source one pixel wide would otherwise divide by zero.
  const Int128 span = std::max<Int128>(1, Int128{source_high} - source_low - 1);
  return saturate_cast<std::int32_t>(destination_low +
                                     floor_divide(offset * last + span / 2, span));
}

Point map_point_between_rects(Point point, const Rect& source, const Rect& destination) {
  return {map_axis(point.x, source.left, source.right, destination.left, destination.right),
          map_axis(point.y, source.top, source.bottom, destination.top, destination.bottom)};
}

}  // namespace zavo::input
