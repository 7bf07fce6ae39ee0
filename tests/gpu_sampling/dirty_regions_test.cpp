#include "gpu_sampling/regions/dirty_regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "support/geometry_print.h"

namespace zavo::gpu_sampling {

namespace {

constexpr RegionSize k_frame{1920, 1080};

// n rectangles 2 px wide, a gap of 2 px between neighbours.
std::vector<platform::ScreenRect> apart(int n) {
  std::vector<platform::ScreenRect> rects;
  for (int i = 0; i < n; ++i) rects.push_back({i * 4, 0, i * 4 + 2, 2});
  return rects;
}

TEST(ClipDirtyRegions, MergesWhatTouchesAndKeepsGapsApart) {
  const struct {
    const char* name;
    std::vector<platform::ScreenRect> input;
    RegionList expected;
  } cases[] = {
      {"shared edge", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},
      {"one-pixel gap", {{0, 0, 10, 10}, {11, 0, 20, 10}}, {{0, 0, 10, 10}, {11, 0, 20, 10}}},
      {"corner", {{0, 0, 10, 10}, {10, 10, 20, 20}}, {{0, 0, 20, 20}}},
      {"overlap", {{0, 0, 10, 10}, {5, 5, 8, 30}}, {{0, 0, 10, 30}}},
      {"outside the frame", {{1920, 0, 2000, 10}, {-50, -50, 0, 0}}, {}},
      {"crosses the edge", {{1900, 1000, 2000, 1200}}, {{1900, 1000, 1920, 1080}}},
      {"empty input", {}, {}},
      {"empty rectangles", {{5, 5, 5, 10}, {9, 9, 1, 1}}, {}},
      // A merge moves the last entry into the removed one's place and appends the union.
      {"list order",
       {{0, 0, 2, 2}, {10, 0, 12, 2}, {20, 0, 22, 2}, {2, 0, 4, 2}},
       {{20, 0, 22, 2}, {10, 0, 12, 2}, {0, 0, 4, 2}}},
      {"sixteen apart", apart(16), apart(16)},
      {"seventeen apart", apart(17), {{0, 0, 66, 2}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clip_dirty_regions(c.input, k_frame), c.expected) << c.name;
  }
}

TEST(ClipDirtyRegions, ChainCollapsesWhateverTheOrder) {
  // Only neighbours touch: the first and the last are 2 px apart.
  std::vector<platform::ScreenRect> chain = {{0, 0, 10, 10}, {10, 0, 12, 10}, {12, 0, 20, 10}};
  std::sort(chain.begin(), chain.end(), [](auto& a, auto& b) { return a.left < b.left; });
  do {
    EXPECT_EQ(clip_dirty_regions(chain, k_frame), (RegionList{{0, 0, 20, 10}}));
  } while (std::next_permutation(chain.begin(), chain.end(),
                                 [](auto& a, auto& b) { return a.left < b.left; }));
}

TEST(PadDirtyRegions, GrowsFourSidewaysSixteenUpAndDownWithinTheSize) {
  const platform::ScreenRect origin[] = {{0, 0, 10, 10}};
  const platform::ScreenRect corner[] = {{1910, 1070, 1920, 1080}};
  EXPECT_EQ(pad_dirty_regions(origin, k_frame), (RegionList{{0, 0, 14, 26}}));
  EXPECT_EQ(pad_dirty_regions(corner, k_frame), (RegionList{{1906, 1054, 1920, 1080}}));
  // Padding can make neighbours touch.
  const platform::ScreenRect close[] = {{0, 100, 10, 110}, {0, 140, 10, 150}};
  EXPECT_EQ(pad_dirty_regions(close, k_frame), (RegionList{{0, 84, 14, 166}}));
  // The edges saturate instead of wrapping.
  const int max = std::numeric_limits<std::int32_t>::max();
  const platform::ScreenRect huge[] = {{max - 1, 0, max, 10}};
  EXPECT_EQ(pad_dirty_regions(huge, {max, 100}), (RegionList{{max - 5, 0, max, 26}}));
}

TEST(ScaleDirtyRegions, CarriesAResampledAxisAndOnlyClipsTheOther) {
  const platform::ScreenRect rect[] = {{100, 500, 200, 1500}};
  // 3840 -> 1920 is a scale of 2: floor(98 / 2) - 1 = 48, ceil(202 / 2) + 1 = 102.
  EXPECT_EQ(scale_dirty_regions(rect, {3840, 2160}, {1920, 1080}, 2.0, std::nullopt),
            (RegionList{{48, 500, 102, 1080}}));
  EXPECT_EQ(scale_dirty_regions(rect, {3840, 2160}, {1920, 1080}, std::nullopt, 0.0),
            (RegionList{{100, 249, 200, 751}}));
  // Upscaling widens: 1920 -> 3840 with no margin, floor(200) - 1, ceil(400) + 1.
  EXPECT_EQ(scale_dirty_regions(rect, {1920, 1080}, {3840, 2160}, 0.0, std::nullopt),
            (RegionList{{199, 500, 401, 1500}}));
}

TEST(ScaleDirtyRegions, OutOfRangeValuesSaturateAndNotANumberIsZero) {
  const platform::ScreenRect rect[] = {{100, 100, 200, 200}};
  const double nan = std::nan("");
  const double huge = 1e300;
  // A margin too large for any pixel covers the whole axis.
  EXPECT_EQ(scale_dirty_regions(rect, {3840, 2160}, {1920, 1080}, huge, std::nullopt),
            (RegionList{{0, 100, 1920, 200}}));
  // Not-a-number edges become 0 before the one pixel: low -1, high 1.
  EXPECT_EQ(scale_dirty_regions(rect, {3840, 2160}, {1920, 1080}, nan, std::nullopt),
            (RegionList{{0, 100, 1, 200}}));
}

}  // namespace
}  // namespace zavo::gpu_sampling
