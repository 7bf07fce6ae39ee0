#pragma once
// The changed parts of a captured frame, fitted to one sampling pass: the reported rectangles
// are prepared for the pass (as reported, padded, or carried to another size), clipped to its
// target and merged wherever they touch. More than 16 rectangles become one bounding rectangle.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/screen_geometry.h"

namespace zavo::gpu_sampling {

// The bound of an operation is (0, 0) to (width, height).
struct RegionSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Non-empty rectangles inside the bound, no two of them touching; at most 16.
using RegionList = std::vector<platform::ScreenRect>;

inline constexpr std::size_t k_max_dirty_regions = 16;

// The rectangles as reported, bounded by the frame.
RegionList clip_dirty_regions(std::span<const platform::ScreenRect> rects, RegionSize frame);
// Each rectangle grown by 4 pixels sideways and 16 up and down.
RegionList pad_dirty_regions(std::span<const platform::ScreenRect> rects, RegionSize size);
// Each rectangle carried from `source` to `destination` size and widened by the axis's margin
// in source pixels. An axis without a margin is not resampled: its edges stay as they are and
// are only clipped to the destination.
RegionList scale_dirty_regions(std::span<const platform::ScreenRect> rects, RegionSize source,
                               RegionSize destination, std::optional<double> margin_x,
                               std::optional<double> margin_y);

}  // namespace zavo::gpu_sampling
