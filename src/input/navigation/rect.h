#pragma once
// Desktop rectangles and points as the cursor geometry uses them: Windows RECTs, right and
// bottom exclusive. None of these allocate; they run inside the low-level mouse hook.
#include <cstdint>
#include <span>

#include "platform/input.h"

namespace zavo::input {

using Point = platform::ScreenPoint;
using Rect = platform::ScreenRect;

constexpr bool contains(const Rect& rect, Point point) {
  return rect.left <= point.x && point.x < rect.right && rect.top <= point.y &&
         point.y < rect.bottom;
}

constexpr bool overlaps(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The point limited to [left, right - 1] and [top, bottom - 1]; the rectangle is not empty.
Point clamp_point(const Rect& rect, Point point);

// The rectangle nearest to the point by squared distance to its nearest pixel; ties go to the
// smaller left, then the smaller top, then the earlier one. `rects` is not empty.
const Rect& nearest_rect(std::span<const Rect> rects, Point point);

// The point carried proportionally from the pixel grid of `source` to that of `destination`:
// first and last pixels meet, offsets round half up. Both rectangles are non-empty.
Point map_point_between_rects(Point point, const Rect& source, const Rect& destination);

// One axis of that mapping without clamping the offset first or the result after: an offset
// outside the source lands outside the destination. Saturated to 32 bits.
std::int32_t scale_axis_unclamped(std::int64_t offset, std::int32_t source_low,
                                  std::int32_t source_high, std::int32_t destination_low,
                                  std::int32_t destination_high);

}  // namespace zavo::input
