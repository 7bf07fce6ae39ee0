#pragma once
// Carries points of a mirror target over to the matching pixels of the virtual display it shows.
#include <cstdint>
#include <optional>

#include "base/result.h"

namespace zavo::virtual_display {

// A rectangle in the coordinate space of the mapped points.
struct TransformRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const TransformRect&, const TransformRect&) = default;
};

struct TransformPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const TransformPoint&, const TransformPoint&) = default;
};

// Maps the target rectangle (physical side) onto the source rectangle (virtual side). A built
// transform has widths and heights from 1 to 2147483647, so both fit Win32 coordinates.
struct TargetTransform {
  TransformRect target;
  TransformRect source;
  friend bool operator==(const TargetTransform&, const TargetTransform&) = default;
};

// Checks both rectangles' extents, the target's first.
Result<TargetTransform> build_target_transform(const TransformRect& target,
                                               const TransformRect& source);

// The source pixel for a point of the target, or nothing when the point lies outside the target
// (or so far out that its offset overflows). Integer arithmetic only: this runs on the input path.
std::optional<TransformPoint> map_point_through_target(const TargetTransform& transform,
                                                       TransformPoint point);

}  // namespace zavo::virtual_display
