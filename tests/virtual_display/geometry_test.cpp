/*
 * Checks the arithmetic that picks a virtual resolution, so that content on the target looks as
 * large as on the reference. compute_virtual_mode checks the request, derives a wanted width from
 * pixel density and strategy, and enlarges it to an aligned size in the target's exact proportion,
 * the step that fit_aligned_size does alone. The refresh rate takes a separate path, from
 * millihertz to a reduced fraction. validate_virtual_mode is a further step that the caller must
 * run, since sizing does not apply its limits.
 */
#include "virtual_display/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/error_of.h"

namespace zavo::virtual_display {
namespace {

// Pixels are those of the unturned panel. The aspect ratio stays absent, so the pixels give the
// proportion needed to split the diagonal into width and height.
DisplayGeometry diagonal(std::uint32_t width, std::uint32_t height, double mm,
                         Rotation rotation = Rotation::Deg0) {
  return {{width, height}, DiagonalMm{mm}, std::nullopt, rotation};
}

// Millimetres belong to the unturned panel as the pixels do; a quarter turn exchanges both pairs.
DisplayGeometry dimensions(std::uint32_t width, std::uint32_t height, double width_mm,
                           double height_mm, Rotation rotation = Rotation::Deg0) {
  return {{width, height}, DimensionsMm{width_mm, height_mm}, std::nullopt, rotation};
}

SizingRequest request(DisplayGeometry reference, DisplayGeometry target, SizingStrategy strategy,
                      std::uint32_t alignment) {
  return {reference, target, strategy, alignment, std::nullopt};
}

// width and height are the expected virtual size; the target pair is the target's pixels after its
// rotation.
struct SizingCase {
  const char* name;
  SizingRequest request;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t target_width;
  std::uint32_t target_height;
};

TEST(ComputeVirtualMode, SizesLikeTheReference) {
  const auto uhd_27 = diagonal(3840, 2160, 685.8);
  const auto fhd_15 = diagonal(1920, 1080, 396.24);
  const auto qhd = dimensions(2560, 1440, 596.7, 335.7);
  const auto portrait = dimensions(1920, 1200, 518.4, 324.0, Rotation::Deg90);
  const auto fhd_600 = diagonal(1920, 1080, 600.0);
  using enum SizingStrategy;
  // The diagonal rows want 3840 x 396.24 / 685.8 = 2218.67 pixels, a scale of 1.156. RoundedScale
  // goes to the nearest quarter, 1.25, and so 2400; IntegerScale goes to 1. The rotated rows want
  // 2560 / 596.7 x 324 = 1390.05 pixels at 5:8. Alignment 8 needs a multiplier divisible by 8, so
  // 280 gives 1400 x 2240. With alignment 256 the smallest 16:9 size is already 256 times the
  // proportion, 4096 x 2304.
  const SizingCase cases[] = {
      // Wanted 2218.67 wide: k = 139 gives an odd height, so the fit moves on to 140.
      {"diagonal match", request(uhd_27, fhd_15, MatchPhysicalSize, 2), 2240, 1260, 1920, 1080},
      {"diagonal rounded", request(uhd_27, fhd_15, RoundedScale, 2), 2400, 1350, 1920, 1080},
      {"diagonal integer", request(uhd_27, fhd_15, IntegerScale, 2), 1920, 1080, 1920, 1080},
      // The target is turned: oriented 1200 x 1920, 324 mm wide.
      {"rotated match", request(qhd, portrait, MatchPhysicalSize, 8), 1400, 2240, 1200, 1920},
      // 1500 x 2400 is not a multiple of 8 on both sides.
      {"rotated rounded", request(qhd, portrait, RoundedScale, 8), 1520, 2432, 1200, 1920},
      {"rotated integer", request(qhd, portrait, IntegerScale, 8), 1200, 1920, 1200, 1920},
      {"alignment 1", request(fhd_600, fhd_600, MatchPhysicalSize, 1), 1920, 1080, 1920, 1080},
      {"alignment 256", request(fhd_600, fhd_600, MatchPhysicalSize, 256), 4096, 2304, 1920, 1080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mode = compute_virtual_mode(c.request);
    ASSERT_TRUE(mode.has_value()) << mode.error();
    EXPECT_EQ(mode->width, c.width);
    EXPECT_EQ(mode->height, c.height);
    EXPECT_EQ(mode->target_width, c.target_width);
    EXPECT_EQ(mode->target_height, c.target_height);
    // The scale comes from the fitted size, not the wanted one: the first row reports 2240 / 1920
    // = 1.167 although 1.156 was wanted.
    EXPECT_DOUBLE_EQ(mode->scale_x, double(c.width) / c.target_width);
    EXPECT_DOUBLE_EQ(mode->scale_y, double(c.height) / c.target_height);
    // The request helper sets no refresh, and none may be made up.
    EXPECT_EQ(mode->preferred_refresh_millihz, std::nullopt);
  }
}

TEST(ComputeVirtualMode, CopiesThePreferredRefresh) {
  auto r = request(diagonal(1920, 1080, 600), diagonal(1920, 1080, 600),
                   SizingStrategy::MatchPhysicalSize, 2);
  // 59.94 Hz in millihertz; sizing hands it on unchanged and does not reduce it to a fraction.
  r.preferred_refresh_millihz = 59940;
  const auto mode = compute_virtual_mode(r);
  ASSERT_TRUE(mode.has_value());
  EXPECT_EQ(mode->preferred_refresh_millihz, 59940u);
}

TEST(ComputeVirtualMode, ScaleStrategiesRoundAndKeepTheirFloor) {
  // Target 1920 px over 500 mm; each reference is given by its pixels across 500 mm, so the
  // wanted width is the reference's pixel count.
  const auto target = dimensions(1920, 1080, 500, 281.25);
  // Square pixels over a square area, so only the width matters to the wanted size; the result's
  // proportion is the target's.
  const auto reference = [](std::uint32_t pixels) { return dimensions(pixels, pixels, 500, 500); };
  using enum SizingStrategy;
  // 50 / 1920 is about 0.026, which rounds to 0 under both scale strategies. The floors raise it
  // to 0.25, giving 480, and to 1, giving 1920. MatchPhysicalSize has no floor: 50 needs a
  // multiplier of at least 3.125, and an even one for alignment 2, so 4 gives 64 x 36.
  const SizingCase cases[] = {
      // 2160 / 1920 = 1.125 exactly: the half rounds away from zero, to 1.25.
      {"half rounds up", request(reference(2160), target, RoundedScale, 2), 2400, 1350, 1920, 1080},
      {"rounded floor", request(reference(50), target, RoundedScale, 2), 480, 270, 1920, 1080},
      {"integer floor", request(reference(50), target, IntegerScale, 2), 1920, 1080, 1920, 1080},
      {"match keeps small", request(reference(50), target, MatchPhysicalSize, 2), 64, 36, 1920,
       1080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mode = compute_virtual_mode(c.request);
    ASSERT_TRUE(mode.has_value()) << mode.error();
    EXPECT_EQ(mode->width, c.width);
    EXPECT_EQ(mode->height, c.height);
  }
}

TEST(ComputeVirtualMode, RefusesWithTheFirstFailingCheck) {
  const auto good = diagonal(1920, 1080, 600);
  const auto nan = std::numeric_limits<double>::quiet_NaN();
  // Takes the geometry by value, so the caller's copy keeps its own ratio.
  const auto with_aspect = [](DisplayGeometry g, AspectRatio ratio) {
    g.aspect_ratio = ratio;
    return g;
  };
  const auto match = [](DisplayGeometry reference, DisplayGeometry target,
                        std::uint32_t alignment = 2) {
    return request(reference, target, SizingStrategy::MatchPhysicalSize, alignment);
  };
  // Everything else wrong too, so the alignment must be checked first.
  auto all_bad = match(diagonal(0, 0, nan), diagonal(0, 0, nan), 3);
  all_bad.preferred_refresh_millihz = 0;
  // Zero reference width and zero refresh together, so the message shows which of them is checked
  // first.
  auto zero_refresh = match(diagonal(0, 1080, 600), good);
  zero_refresh.preferred_refresh_millihz = 0;

  // Rows with several errors pin the order: alignment, refresh, the pixels of both displays, then
  // physical sizes. Changing that order changes the message a caller sees. A ratio with a zero is
  // refused even where explicit dimensions make it unnecessary for the size.
  const struct {
    const char* name;
    SizingRequest request;
    const char* message;
  } cases[] = {
      {"alignment 0", match(good, good, 0), "alignment must be a power of two between 1 and 256"},
      {"alignment 3, all bad", all_bad, "alignment must be a power of two between 1 and 256"},
      {"alignment 512", match(good, good, 512),
       "alignment must be a power of two between 1 and 256"},
      {"refresh before pixels", zero_refresh, "preferred refresh must be non-zero when present"},
      {"reference pixels", match(diagonal(1920, 0, nan), good),
       "display pixel dimensions must be non-zero"},
      // The target's pixels come before the reference's physical size.
      {"target pixels", match(diagonal(1920, 1080, nan), diagonal(0, 1080, 600)),
       "display pixel dimensions must be non-zero"},
      {"aspect with dimensions", match(with_aspect(dimensions(1920, 1080, 500, 300), {0, 9}), good),
       "aspect ratio dimensions must be non-zero"},
      {"diagonal below", match(diagonal(1920, 1080, 9.999), good),
       "diagonal must be finite and between 10 and 10000 mm"},
      {"diagonal NaN", match(good, diagonal(1920, 1080, nan)),
       "diagonal must be finite and between 10 and 10000 mm"},
      // A 10 mm diagonal of 16:9 is only about 8.7 mm wide.
      {"diagonal 10", match(diagonal(1920, 1080, 10), good),
       "physical width must be finite and between 10 and 10000 mm"},
      // Exchanged before the check, so the 5 mm side is the oriented height.
      {"rotated height", match(dimensions(1920, 1080, 5, 300, Rotation::Deg90), good),
       "physical height must be finite and between 10 and 10000 mm"},
      {"target height unused but checked", match(good, dimensions(1920, 1080, 500, 10001)),
       "physical height must be finite and between 10 and 10000 mm"},
      {"infinite width", match(good, dimensions(1920, 1080, INFINITY, 300)),
       "physical width must be finite and between 10 and 10000 mm"},
      // One pixel over 10 m wanted on a 10 mm wide target: 0.001 pixels.
      {"wanted below 1", match(dimensions(1, 1, 10000, 10000), dimensions(1920, 1080, 10, 10)),
       "calculated dimension is outside the supported range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mode = compute_virtual_mode(c.request);
    ASSERT_FALSE(mode.has_value());
    EXPECT_EQ(mode.error().message(), c.message);
  }
}

TEST(ComputeVirtualMode, AcceptsTheRangeBoundsAndLeavesTheSizeLimitToValidation) {
  // The upper bound is inclusive: 10000 passes, and at 16:9 its sides of about 8716 and 4903 mm
  // are in range as well.
  const auto big = diagonal(1920, 1080, 10000);
  EXPECT_TRUE(compute_virtual_mode(request(big, big, SizingStrategy::MatchPhysicalSize, 2)));

  // 3840 px per 100 mm reproduced on a metre-wide target: 38400 x 21600.
  const auto mode = compute_virtual_mode(request(dimensions(3840, 2160, 100, 56.25),
                                                 dimensions(1920, 1080, 1000, 562.5),
                                                 SizingStrategy::MatchPhysicalSize, 2));
  ASSERT_TRUE(mode.has_value()) << mode.error();
  EXPECT_EQ(mode->width, 38400u);
  // Sizing accepts 38400 because it only has to fit 32 bits; the limit of 16384 is met here, in
  // the separate step.
  const auto valid = validate_virtual_mode({mode->width, mode->height, 60, 1});
  ASSERT_FALSE(valid.has_value());
  EXPECT_EQ(valid.error(), "virtual dimensions must be between 1 and 16384");
}

// Two messages are kept apart: "outside the supported range" is about the wanted width itself,
// "overflowed" about the size fitted from it. 4294967295 is still a valid width, but the next
// multiple of 256 is 4294967296, one more than 32 bits hold.
TEST(FitAlignedSize, RefusesSizesBeyondThirtyTwoBits) {
  EXPECT_EQ(error_of(fit_aligned_size(4294967296.0, 16, 9, 2)),
            "calculated dimension is outside the supported range");
  // NaN compares false with any bound, so a check that only asks for too small or too large would
  // let it through.
  EXPECT_EQ(error_of(fit_aligned_size(std::numeric_limits<double>::quiet_NaN(), 16, 9, 2)),
            "calculated dimension is outside the supported range");
  // The largest wanted width needs one more step to reach an aligned size, which no longer fits.
  EXPECT_EQ(error_of(fit_aligned_size(4294967295.0, 1, 1, 256)), "calculated dimension overflowed");
  // A steep proportion overflows on its height.
  EXPECT_EQ(fit_aligned_size(1000.0, 1, 16, 1).value(), (PixelSize{1000, 16000}));
  // The width fits, but 16 times 300000000 is 4800000000, beyond 32 bits.
  EXPECT_EQ(error_of(fit_aligned_size(300000000.0, 1, 16, 1)), "calculated dimension overflowed");
}

TEST(FitAlignedSize, ReducesTheProportionAndAligns) {
  // 3840:2160 reduces to 16:9. 1000 / 16 = 62.5 goes up to 63, giving 1008 x 567; with alignment 2
  // the odd 567 is refused and 64 gives 1024 x 576. Without the reduction, sizes could only grow
  // in steps of 3840.
  EXPECT_EQ(fit_aligned_size(1000.0, 3840, 2160, 1).value(), (PixelSize{1008, 567}));
  EXPECT_EQ(fit_aligned_size(1000.0, 3840, 2160, 2).value(), (PixelSize{1024, 576}));
  EXPECT_EQ(fit_aligned_size(1.0, 7, 7, 256).value(), (PixelSize{256, 256}));
}

TEST(VirtualModes, ReduceTheRefreshAndValidate) {
  // The fraction is millihertz over 1000 in lowest terms: 59940 / 1000 divides by 20 to 2997/50,
  // and 143856 / 1000 by 8 to 17982/125. Both ends, 1 Hz and 1000 Hz, are accepted, and 0 has its
  // own message instead of the one for rates below 1 Hz.
  const struct {
    std::uint32_t millihz;
    std::uint32_t numerator;
    std::uint32_t denominator;
    const char* error;  // null when accepted
  } cases[] = {
      {60000, 60, 1, nullptr},
      {59940, 2997, 50, nullptr},
      {143856, 17982, 125, nullptr},
      {1000, 1, 1, nullptr},
      {1000000, 1000, 1, nullptr},
      {999, 0, 0, "virtual refresh must be at least 1 Hz"},
      {1000001, 0, 0, "virtual refresh must not exceed 1000 Hz"},
      {0, 0, 0, "virtual refresh must be non-zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.millihz);
    const auto mode = virtual_mode_from_millihz(2560, 1440, c.millihz);
    if (c.error) {
      ASSERT_FALSE(mode.has_value());
      EXPECT_EQ(mode.error(), c.error);
    } else {
      ASSERT_TRUE(mode.has_value()) << mode.error();
      EXPECT_EQ(*mode, (VirtualMode{2560, 1440, c.numerator, c.denominator}));
    }
  }
}

TEST(VirtualModes, ValidationOrder) {
  // The first row is wrong in size and refresh, so size must be checked first. The limit is tested
  // as numerator against denominator times 1000: 4294967000 is less than 4294967295 and is
  // refused, while 4294968000 is more and passes. That second product no longer fits 32 bits and
  // would wrap to 704, refusing a valid mode.
  const struct {
    VirtualMode mode;
    const char* error;
  } cases[] = {
      {{0, 1080, 0, 0}, "virtual dimensions must be between 1 and 16384"},
      {{1920, 16385, 60, 1}, "virtual dimensions must be between 1 and 16384"},
      {{1920, 1080, 0, 1}, "virtual refresh numerator and denominator must be non-zero"},
      {{1920, 1080, 60, 0}, "virtual refresh numerator and denominator must be non-zero"},
      // The denominator times 1000 overflows 32 bits; it must be formed in 64.
      {{1920, 1080, 4294967295u, 4294967}, "virtual refresh must not exceed 1000 Hz"},
      {{1920, 1080, 4294967295u, 4294968}, nullptr},
      {{16384, 1, 1000, 1}, nullptr},
  };
  for (const auto& c : cases) {
    const auto valid = validate_virtual_mode(c.mode);
    if (c.error) {
      ASSERT_FALSE(valid.has_value());
      EXPECT_EQ(valid.error(), c.error);
    } else {
      EXPECT_TRUE(valid.has_value()) << valid.error();
    }
  }
}

TEST(GeometryErrorForms, DisplayIsTheTextAndDebugQuotesIt) {
  const GeometryError error("calculated \"dimension\" overflowed");
  EXPECT_EQ(error.display(), "calculated \"dimension\" overflowed");
  // The raw literal holds the backslashes as they appear in the output: debug names the type and
  // escapes inner quotes, while display gives the bare text.
  EXPECT_EQ(error.debug(), R"(GeometryError("calculated \"dimension\" overflowed"))");
}

}  // namespace
}  // namespace zavo::virtual_display
