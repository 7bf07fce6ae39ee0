/*
 * Fits lists of changed rectangles to a sampling pass. The three public functions differ only in
 * how they prepare a rectangle; merge_dirty_regions then clips it, joins it with those it touches
 * and limits the count. Scaling rounds outwards, so a result may cover more than the change but
 * does not lose part of it to rounding.
 */
#include "gpu_sampling/regions/dirty_regions.h"

#include <algorithm>
#include <cmath>

#include "base/saturating.h"

namespace zavo::gpu_sampling {
namespace {

bool touch(const platform::ScreenRect& a, const platform::ScreenRect& b) {
  // Sharing an edge counts as touching: spans 0 to 10 and 10 to 20 meet, 0 to 10 and 11 to 20 do
  // not.
  return !(a.left > b.right || b.left > a.right || a.top > b.bottom || b.top > a.bottom);
}

platform::ScreenRect bounding(const platform::ScreenRect& a, const platform::ScreenRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Clips each prepared rectangle to the bound and merges it into the list.
template <class Prepare>
RegionList merge_dirty_regions(std::span<const platform::ScreenRect> rects, RegionSize bound,
                               Prepare prepare) {
  RegionList list;
  for (const platform::ScreenRect& rect : rects) {
    platform::ScreenRect c = prepare(rect);
    // Clipping follows the preparation, so padding that runs past the bound is cut off again.
    c.left = std::max(c.left, 0);
    c.top = std::max(c.top, 0);
    c.right = std::min(c.right, bound.width);
    c.bottom = std::min(c.bottom, bound.height);
    if (c.empty()) continue;
    for (std::size_t i = 0; i < list.size();) {
      if (!touch(c, list[i])) {
        ++i;
        continue;
      }
      c = bounding(c, list[i]);
      list[i] = list.back();
      list.pop_back();
      // The grown rectangle may now touch entries already passed over, so the scan starts again.
      // It ends because each merge takes one entry out of the list. With 0 to 10 and 20 to 30
      // listed, a new 10 to 20 absorbs both and becomes 0 to 30.
      i = 0;
    }
    list.push_back(c);
  }
  // Checked after all merging, so the list may be longer in between.
  if (list.size() > k_max_dirty_regions) {
    platform::ScreenRect all = list.front();
    for (const platform::ScreenRect& rect : list) all = bounding(all, rect);
    return RegionList{all};
  }
  return list;
}

// One axis of a scaled rectangle: its low and high edges in destination pixels.
void scale_axis(std::int32_t& low, std::int32_t& high, std::int32_t source,
                std::int32_t destination, std::optional<double> margin) {
  if (!margin) return;
  // Source pixels per destination pixel. For 1920 to 960 with margin 6 the scale is 2: a low edge
  // of 100 becomes floor(94 / 2) - 1 = 46, a high edge of 200 becomes ceil(206 / 2) + 1 = 104.
  const double scale = static_cast<double>(source) / static_cast<double>(destination);
  low = saturating_add(saturate_cast<std::int32_t>(std::floor((low - *margin) / scale)), -1);
  high = saturating_add(saturate_cast<std::int32_t>(std::ceil((high + *margin) / scale)), 1);
}

}  // namespace

RegionList clip_dirty_regions(std::span<const platform::ScreenRect> rects, RegionSize frame) {
  return merge_dirty_regions(rects, frame, [](const platform::ScreenRect& rect) { return rect; });
}

RegionList pad_dirty_regions(std::span<const platform::ScreenRect> rects, RegionSize size) {
  return merge_dirty_regions(rects, size, [](const platform::ScreenRect& rect) {
    // Saturating, so an edge near the integer limits does not wrap to the other side.
    return platform::ScreenRect{saturating_add(rect.left, -4), saturating_add(rect.top, -16),
                                saturating_add(rect.right, 4), saturating_add(rect.bottom, 16)};
  });
}

RegionList scale_dirty_regions(std::span<const platform::ScreenRect> rects, RegionSize source,
                               RegionSize destination, std::optional<double> margin_x,
                               std::optional<double> margin_y) {
  return merge_dirty_regions(rects, destination, [&](const platform::ScreenRect& rect) {
    platform::ScreenRect c = rect;
    scale_axis(c.left, c.right, source.width, destination.width, margin_x);
    scale_axis(c.top, c.bottom, source.height, destination.height, margin_y);
    return c;
  });
}

}  // namespace zavo::gpu_sampling
