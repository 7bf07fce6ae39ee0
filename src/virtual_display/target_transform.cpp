/*
 * Maps points from a target rectangle to the matching place in a source rectangle.
 * `build_target_transform` checks both extents once, and `map_point_through_target` relies on
 * those limits for its arithmetic.
 */
#include "virtual_display/target_transform.h"

#include <algorithm>

#include "base/saturating.h"

namespace zavo::virtual_display {
namespace {

constexpr std::uint32_t k_max_extent = 2147483647;

Status<> check_extent(const TransformRect& rect, const char* zero_text, const char* range_text) {
  if (rect.width == 0 || rect.height == 0) {
    return fail(zero_text);
  }
  if (rect.width > k_max_extent || rect.height > k_max_extent) {
    return fail(range_text);
  }
  return {};
}

// Offset into the source for one axis: the first and last target pixel land on the first and
// last source pixel.
std::uint64_t scaled_offset(std::int32_t offset, std::uint32_t target_extent,
                            std::uint32_t source_extent) {
  // With a target of 1920 and a source of 3840, offset 1919 gives 3839 and offset 960 gives 1920,
  // rounded down. The offset must not be negative, since the cast would make it huge. With checked
  // extents both factors stay below 2^31, so the product fits 64 bits.
  const std::uint64_t largest = source_extent == 0 ? 0 : source_extent - 1;
  // A target one pixel wide has only offset 0, so 1 merely avoids dividing by zero.
  const std::uint64_t denominator = target_extent <= 1 ? 1 : target_extent - 1;
  return std::min(static_cast<std::uint64_t>(offset) * largest / denominator, largest);
}

}  // namespace

Result<TargetTransform> build_target_transform(const TransformRect& target,
                                               const TransformRect& source) {
  if (auto ok = check_extent(target, "target rectangle dimensions must be non-zero",
                             "target rectangle dimensions exceed Win32 coordinate range");
      !ok) {
    return fail(ok.error());
  }
  if (auto ok = check_extent(source, "source rectangle dimensions must be non-zero",
                             "source rectangle dimensions exceed Win32 coordinate range");
      !ok) {
    return fail(ok.error());
  }
  return TargetTransform{target, source};
}

std::optional<TransformPoint> map_point_through_target(const TargetTransform& transform,
                                                       TransformPoint point) {
  const TransformRect& target = transform.target;
  const TransformRect& source = transform.source;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  // A difference that overflows lies outside any checked target, so it counts as a miss.
  if (__builtin_sub_overflow(point.x, target.x, &dx) ||
      __builtin_sub_overflow(point.y, target.y, &dy)) {
    return std::nullopt;
  }
  // The far edges are excluded: a target at x = 100 with width 50 takes 100 to 149.
  if (dx < 0 || dy < 0 || static_cast<std::uint32_t>(dx) >= target.width ||
      static_cast<std::uint32_t>(dy) >= target.height) {
    return std::nullopt;
  }
  return TransformPoint{saturating_add(source.x, scaled_offset(dx, target.width, source.width)),
                        saturating_add(source.y, scaled_offset(dy, target.height, source.height))};
}

}  // namespace zavo::virtual_display
