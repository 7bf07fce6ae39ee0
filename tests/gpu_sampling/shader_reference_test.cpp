// The sampling programs run as C++ from the bodies the GPU compiles, on tiny pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "gpu_sampling/reference_programs.h"
#include "gpu_sampling/shader_texts.h"

namespace zavo::gpu_sampling {
namespace {

using Texel = std::array<float, 4>;

struct Image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<Texel> texels;
  Texel at(int x, int y) const { return texels[static_cast<std::size_t>(y) * width + x]; }
};

Image uniform(int width, int height, Texel colour) {
  return {width, height, std::vector<Texel>(static_cast<std::size_t>(width) * height, colour)};
}

Texel grey(float v) {
  return {v, v, v, 1};
}

float luma(const Texel& c) {
  return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

float saturation(const Texel& c) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// One pixel of `entry` over `input`, with the frame's source and target sizes as constants.
Texel shade(const char* entry, const Image& input, float x, float y, float source_width,
            float source_height, float target_width, float target_height) {
  platform::ReferencePixel pixel;
  pixel.position = {x + 0.5f, y + 0.5f, 0, 1};
  pixel.uv = {(x + 0.5f) / target_width, (y + 0.5f) / target_height};
  pixel.constants = {source_width, source_height, target_width, target_height};
  const platform::ReferenceTexture texture{input.width, input.height, input.texels.data()};
  return sampling_reference_programs().shade(entry, pixel, texture);
}

// A whole pass of `entry` from `input` at its own size to `width` × `height`.
Image pass(const char* entry, const Image& input, int width, int height) {
  Image out{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      out.texels.push_back(shade(entry, input, static_cast<float>(x), static_cast<float>(y),
                                 static_cast<float>(input.width), static_cast<float>(input.height),
                                 static_cast<float>(width), static_cast<float>(height)));
    }
  }
  return out;
}

void expect_near(const Texel& actual, const Texel& expected, float tolerance,
                 const std::string& where) {
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(actual[c], expected[c], tolerance) << where << " [" << c << "]";
}

// The telling values are those of a single-precision evaluation: they differ from the rule's
// exact value by up to 3.2e-8, so they are compared at that absolute precision.
TEST(EwaTable, TellingRowsAtThirtyTwoBitFloat) {
  const struct {
    int row;
    double value;
  } rows[] = {{0, 1.0},
              {64, 0.130796834826},
              {75, 0.00266559864394},
              {76, -0.00639617769048},
              {99, -0.0999878197908},
              {128, -0.0285511184484},
              {199, 0.000575359037612},
              {255, -0.000251143355854}};
  const auto& table = ewa_lut();
  for (const auto& r : rows) EXPECT_NEAR(table[r.row], r.value, 4e-8) << r.row;
  EXPECT_EQ(table[0], 1.0f);
  EXPECT_GT(table[75], 0.0f);
  EXPECT_LT(table[76], 0.0f);
  // 99 is the lowest entry, and the table crosses zero between 75 and 76.
  EXPECT_EQ(std::min_element(table.begin(), table.end()) - table.begin(), 99);
}

TEST(EwaTable, PreludeCarriesEveryEntryAsTheSameFloat) {
  const std::string prelude = sampling_prelude();
  const auto open = prelude.find("EWA_LUT[256] = {");
  ASSERT_NE(open, std::string::npos);
  const char* cursor = prelude.c_str() + open + 16;
  for (std::size_t i = 0; i < 256; ++i) {
    char* end = nullptr;
    const float value = std::strtof(cursor, &end);
    ASSERT_NE(end, cursor) << "entry " << i;
    EXPECT_EQ(value, ewa_lut()[i]) << "entry " << i;
    cursor = end;
    while (*cursor == ',' || *cursor == ' ' || *cursor == '\n') ++cursor;
  }
  EXPECT_EQ(*cursor, '}');
  // The sampling source is the prelude, the filters and the defringe pass, in this order.
  const std::string source = sampling_source();
  EXPECT_EQ(source.find(prelude), 0u);
  EXPECT_LT(source.find("horizontal_main"), source.find("defringe_main"));
  EXPECT_NE(source.find("identity_main"), std::string::npos);
}

TEST(PresentationPass, HalfSizeIsTheExactAreaAverage) {
  Image source{4, 4, {}};
  for (int i = 0; i < 16; ++i) source.texels.push_back(grey(static_cast<float>(i) / 15.0f));
  const Image out = pass("pixel_main", source, 2, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      float sum = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) sum += source.at(2 * x + dx, 2 * y + dy)[0];
      expect_near(out.at(x, y), grey(sum / 4), 1e-5f,
                  "pixel " + to_decimal(x) + "," + to_decimal(y));
    }
  }
}

TEST(PresentationPass, AreaFilterOnlyForReductionsAboveOneTenThousandthUpToTwo) {
  // Texels 0, 1, 1: the area average of the first output pixel differs from the bilinear
  // sample at its centre for every scale here.
  const Image source{3, 1, {grey(0), grey(1), grey(1)}};
  const struct {
    float scale;
    bool area;
  } cases[] = {{1.0001f, false}, {1.0002f, true}, {1.5f, true}, {2.0f, true}, {2.001f, false}};
  for (const auto& c : cases) {
    platform::ReferencePixel pixel;
    pixel.position = {0.5f, 0.5f, 0, 1};
    pixel.uv = {0.5f, 0.5f};
    pixel.constants = {10000.0f * c.scale, 10000.0f * c.scale, 10000.0f, 10000.0f};
    const platform::ReferenceTexture texture{3, 1, source.texels.data()};
    const Texel out = sampling_reference_programs().shade("pixel_main", pixel, texture);
    // The bilinear sample at uv (0.5, 0.5) is texel 1; the area of output pixel 0 is mostly
    // texel 0.
    if (c.area) {
      EXPECT_LT(out[0], 0.9f) << c.scale;
    } else {
      EXPECT_FLOAT_EQ(out[0], 1.0f) << c.scale;
    }
  }
}

TEST(SamplingPrograms, TapsOutsideTheSourceReadTheNearestEdgeTexel) {
  // A uniform picture stays uniform only when every tap beyond an edge reads that edge.
  const Texel colour{0.2f, 0.5f, 0.7f, 1};
  const Image source = uniform(3, 3, colour);
  const struct {
    const char* entry;
    int width, height;
  } cases[] = {{"pixel_main", 7, 5},      {"pixel_main", 2, 2},    {"defringe_main", 3, 3},
               {"horizontal_main", 2, 3}, {"vertical_main", 3, 2}, {"upscale_main", 8, 7},
               {"identity_main", 3, 3}};
  for (const auto& c : cases) {
    const Image out = pass(c.entry, source, c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        expect_near(out.at(x, y), colour, 1e-5f,
                    std::string(c.entry) + " at " + to_decimal(x) + "," + to_decimal(y));
  }
}

TEST(SamplingPrograms, HorizontalResultKeepsItsOvershootForTheVerticalPass) {
  // A hard edge reduced by 2: the Lanczos lobes ring past 0 and 1; the float intermediate keeps
  // that, the vertical pass clamps.
  Image edge{8, 1, {}};
  for (int x = 0; x < 8; ++x) edge.texels.push_back(grey(x < 4 ? 0.0f : 1.0f));
  const Image horizontal = pass("horizontal_main", edge, 4, 1);
  float lowest = 1, highest = 0;
  for (const Texel& t : horizontal.texels) {
    lowest = std::min(lowest, t[0]);
    highest = std::max(highest, t[0]);
  }
  EXPECT_LT(lowest, 0.0f);
  EXPECT_GT(highest, 1.0f);
  const Image vertical = pass("vertical_main", horizontal, 4, 1);
  for (const Texel& t : vertical.texels) {
    EXPECT_GE(t[0], 0.0f);
    EXPECT_LE(t[0], 1.0f);
  }
}

// A row around the pixel under test, repeated over five rows.
Image rows_of(std::vector<Texel> row) {
  Image image{static_cast<std::int32_t>(row.size()), 5, {}};
  for (int y = 0; y < 5; ++y) image.texels.insert(image.texels.end(), row.begin(), row.end());
  return image;
}

TEST(DefringePass, TellsSubpixelFringesFromColour) {
  const Texel white = grey(1), black = grey(0), flat = grey(0.5f);
  const Texel yellow{1, 1, 0, 1};  // left edge of a dark stem: the blue stripe covered
  const Texel cyan{0, 1, 1, 1};    // right edge: the red stripe covered
  const struct {
    const char* name;
    std::vector<Texel> row;
    int x;
    bool greyed;
  } cases[] = {
      {"subpixel left edge of a black stem",
       {white, white, white, yellow, black, cyan, white, white, white},
       3,
       true},
      {"subpixel right edge of a black stem",
       {white, white, white, yellow, black, cyan, white, white, white},
       5,
       true},
      {"red line on grey",
       {flat, flat, flat, flat, {0.9f, 0.1f, 0.1f, 1}, flat, flat, flat, flat},
       4,
       false},
      {"green line on grey",
       {flat, flat, flat, flat, {0.1f, 0.8f, 0.1f, 1}, flat, flat, flat, flat},
       4,
       false},
      {"blue line on grey",
       {flat, flat, flat, flat, {0.2f, 0.3f, 0.9f, 1}, flat, flat, flat, flat},
       4,
       false},
      {"grey pixel among colour",
       {cyan, yellow, cyan, yellow, grey(0.3f), cyan, yellow, cyan, yellow},
       4,
       false},
  };
  for (const auto& c : cases) {
    const Image image = rows_of(c.row);
    const Texel in = image.at(c.x, 2);
    const Texel out = shade("defringe_main", image, static_cast<float>(c.x), 2,
                            static_cast<float>(image.width), 5, static_cast<float>(image.width), 5);
    EXPECT_NEAR(luma(out), luma(in), 1e-5f) << c.name;
    EXPECT_EQ(out[3], in[3]) << c.name;
    if (c.greyed) {
      EXPECT_LE(saturation(out), 0.05f * saturation(in)) << c.name;
    } else {
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(out[ch], in[ch]) << c.name << " [" << ch << "]";
    }
  }
}

}  // namespace
}  // namespace zavo::gpu_sampling
