/*
 * Checks the mapping of a point in a target rectangle to the matching point in a source rectangle.
 * build_target_transform refuses unusable extents, and map_point_through_target then scales the
 * offset from the target's origin, giving no value for points outside it. Rectangles are origin
 * and extent, with signed origins, and the far edge is not part of them.
 */
#include "virtual_display/target_transform.h"

#include <gtest/gtest.h>

#include <limits>

namespace zavo::virtual_display {
namespace {

constexpr std::int32_t k_int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t k_int_min = std::numeric_limits<std::int32_t>::min();

// Records a failure and returns a default transform, so a refused build does not read an empty
// result.
TargetTransform built(TransformRect target, TransformRect source) {
  auto transform = build_target_transform(target, source);
  EXPECT_TRUE(transform.has_value()) << transform.error();
  return transform.value_or(TargetTransform{});
}

TEST(TargetTransform, MapsTargetPointsOntoTheSource) {
  // First and last pixels map onto each other, so offsets scale by extent minus one: 959 x 2559 /
  // 1919 = 1278.8, rounded down to 1278, gives -1282.
  const auto side_by_side = built({1920, 0, 1920, 1080}, {-2560, 0, 2560, 1440});
  // Extent minus one is 0 here, so the division must be avoided; the source's origin is the
  // answer.
  const auto one_pixel = built({0, 0, 1, 1}, {300, 400, 800, 600});
  const auto thin_source = built({0, 0, 100, 100}, {7, 0, 1, 50});
  const auto near_limit = built({0, 0, 100, 100}, {k_int_max - 999, 0, 5000, 10});
  // Subtracting the origin 1 from the smallest integer leaves the 32-bit range; the point must
  // count as outside instead of wrapping round.
  const auto far_right = built({1, 0, 10, 10}, {0, 0, 10, 10});

  const struct {
    const char* name;
    TargetTransform transform;
    TransformPoint point;
    std::optional<TransformPoint> mapped;
  } cases[] = {
      {"first pixel", side_by_side, {1920, 0}, TransformPoint{-2560, 0}},
      {"last pixel", side_by_side, {3839, 1079}, TransformPoint{-1, 1439}},
      {"rounds down", side_by_side, {2879, 539}, TransformPoint{-1282, 718}},
      {"right of target", side_by_side, {3840, 0}, std::nullopt},
      {"left of target", side_by_side, {1919, 5}, std::nullopt},
      {"below target", side_by_side, {2000, 1080}, std::nullopt},
      {"one pixel target", one_pixel, {0, 0}, TransformPoint{300, 400}},
      {"one pixel source", thin_source, {99, 99}, TransformPoint{7, 49}},
      {"saturates", near_limit, {99, 0}, TransformPoint{k_int_max, 0}},
      {"offset overflows", far_right, {k_int_min, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map_point_through_target(c.transform, c.point), c.mapped);
  }
}

TEST(TargetTransform, RefusesExtentsOutsideWin32CoordinatesTargetFirst) {
  const TransformRect good{0, 0, 10, 10};
  const TransformRect zero_wide{0, 0, 0, 10};
  const TransformRect too_high{0, 0, 10, 2147483648u};
  // Rows wrong on both sides show that the target is reported first. 2147483648 is one more than a
  // signed 32-bit coordinate holds.
  const struct {
    TransformRect target;
    TransformRect source;
    const char* error;
  } cases[] = {
      {zero_wide, zero_wide, "target rectangle dimensions must be non-zero"},
      {too_high, zero_wide, "target rectangle dimensions exceed Win32 coordinate range"},
      {good, zero_wide, "source rectangle dimensions must be non-zero"},
      {good, too_high, "source rectangle dimensions exceed Win32 coordinate range"},
  };
  for (const auto& c : cases) {
    const auto transform = build_target_transform(c.target, c.source);
    ASSERT_FALSE(transform.has_value());
    EXPECT_EQ(transform.error(), c.error);
  }
  // Only extents are limited, so the smallest origin is accepted, and both rectangles are stored
  // unchanged.
  const TransformRect largest{k_int_min, k_int_min, 2147483647u, 2147483647u};
  const auto transform = build_target_transform(largest, largest);
  ASSERT_TRUE(transform.has_value());
  EXPECT_EQ(transform->target, largest);
  EXPECT_EQ(transform->source, largest);
}

}  // namespace
}  // namespace zavo::virtual_display
