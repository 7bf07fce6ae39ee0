/*
 * Computes the pixel size of a virtual display that matches a reference display's density on a
 * target, and validates the modes such displays are created with. `compute_virtual_mode` gets both
 * physical sizes from `oriented_physical_size`, derives the wanted width and lets
 * `fit_aligned_size` turn it into whole pixels. Sizing bounds its result only to 32 bits; the
 * limit of 16384 a side belongs to the separate mode checks. Failures travel as message texts,
 * which the sizing wraps in `GeometryError`.
 */
#include "virtual_display/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturating.h"
#include "base/text.h"

namespace zavo::virtual_display {
namespace {

constexpr std::uint32_t k_max_alignment = 256;
constexpr double k_min_physical_mm = 10.0;
constexpr double k_max_physical_mm = 10000.0;
constexpr double k_max_calculated_dimension = 4294967295.0;
constexpr std::uint32_t k_max_virtual_dimension = 16384;

constexpr char k_zero_pixels[] = "display pixel dimensions must be non-zero";

// Euclid's algorithm: 3840 and 2160 leave 1680, 480, 240 and then 0, so the result is 240. If one
// argument is zero the other is returned; the result is zero only when both are.
std::uint64_t gcd_by_remainders(std::uint64_t a, std::uint64_t b) {
  while (b != 0) {
    const std::uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

bool in_physical_range(double mm) {
  return std::isfinite(mm) && mm >= k_min_physical_mm && mm <= k_max_physical_mm;
}

// Oriented width and height in pixels.
PixelSize oriented_pixels(const DisplayGeometry& geometry) {
  if (swaps_axes(geometry.rotation)) {
    return {geometry.native_pixels.height, geometry.native_pixels.width};
  }
  return geometry.native_pixels;
}

bool has_zero_side(const PixelSize& size) {
  return size.width == 0 || size.height == 0;
}

}  // namespace

std::string GeometryError::debug() const {
  return "GeometryError(" + debug_quoted(message_) + ")";
}

std::ostream& operator<<(std::ostream& out, const GeometryError& error) {
  return out << error.message();
}

Result<PhysicalSizeMm> oriented_physical_size(const DisplayGeometry& geometry) {
  if (has_zero_side(geometry.native_pixels)) {
    return fail(k_zero_pixels);
  }
  // Checked even when the physical size is given as width and height, where the ratio is not used.
  if (geometry.aspect_ratio &&
      (geometry.aspect_ratio->width == 0 || geometry.aspect_ratio->height == 0)) {
    return fail("aspect ratio dimensions must be non-zero");
  }
  PhysicalSizeMm size;
  if (const auto* diagonal = std::get_if<DiagonalMm>(&geometry.physical)) {
    const double d = diagonal->mm;
    if (!in_physical_range(d)) {
      return fail("diagonal must be finite and between 10 and 10000 mm");
    }
    // The diagonal is split in the proportion of the pixels, or of the aspect ratio when one is
    // given. At 16:9 the hypotenuse is about 18.36, so 700 mm becomes about 610 by 343 mm.
    double w = static_cast<double>(geometry.native_pixels.width);
    double h = static_cast<double>(geometry.native_pixels.height);
    if (geometry.aspect_ratio) {
      w = static_cast<double>(geometry.aspect_ratio->width);
      h = static_cast<double>(geometry.aspect_ratio->height);
    }
    const double hyp = std::hypot(w, h);
    size.width = (w * d) / hyp;
    size.height = (d * h) / hyp;
  } else {
    const auto& dimensions = std::get<DimensionsMm>(geometry.physical);
    size.width = dimensions.width;
    size.height = dimensions.height;
  }
  // Everything above is in native orientation, so the sides are exchanged only here, before the
  // checks that name width and height.
  if (swaps_axes(geometry.rotation)) {
    std::swap(size.width, size.height);
  }
  // A diagonal within range can still give sides that are too short: 10 mm at 16:9 is about 8.7 by
  // 4.9 mm.
  if (!in_physical_range(size.width)) {
    return fail("physical width must be finite and between 10 and 10000 mm");
  }
  if (!in_physical_range(size.height)) {
    return fail("physical height must be finite and between 10 and 10000 mm");
  }
  return size;
}

Result<PixelSize> fit_aligned_size(double wanted_width, std::uint32_t ratio_width,
                                   std::uint32_t ratio_height, std::uint32_t alignment) {
  if (!std::isfinite(wanted_width) || wanted_width < 1.0 ||
      wanted_width > k_max_calculated_dimension) {
    return fail("calculated dimension is outside the supported range");
  }
  std::uint64_t g = gcd_by_remainders(ratio_width, ratio_height);
  // Both ratio sides were zero; 1 keeps the divisions below defined.
  if (g == 0) {
    g = 1;
  }
  const std::uint64_t a = ratio_width / g;
  const std::uint64_t b = ratio_height / g;
  // Each candidate size is (a·k, b·k), which keeps the proportion exact. The search starts at the
  // smallest k whose width reaches the wanted one.
  std::uint64_t k = saturate_cast<std::uint64_t>(std::ceil(wanted_width / static_cast<double>(a)));
  // An alignment of 0 never comes from the sizing (it is refused first); treat it as 1 rather
  // than divide by zero.
  const std::uint64_t step = alignment == 0 ? 1 : alignment;
  // For 16:9, a wanted width of 2000 and alignment 2, k = 125 gives 2000 × 1125, whose height is
  // odd, so k = 126 gives 2016 × 1134. Any k that is a multiple of `step` passes the alignment
  // test, which bounds the search.
  for (;;) {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    if (__builtin_mul_overflow(a, k, &width) || __builtin_mul_overflow(b, k, &height)) {
      return fail("calculated dimension overflowed");
    }
    if (width % step != 0 || height % step != 0) {
      ++k;
      if (k == 0) {
        return fail("calculated dimension overflowed");
      }
      continue;
    }
    // Needed although the wanted width fits 32 bits: rounding up can pass the limit, and so can
    // the height of a portrait ratio.
    if (width > std::numeric_limits<std::uint32_t>::max() ||
        height > std::numeric_limits<std::uint32_t>::max()) {
      return fail("calculated dimension overflowed");
    }
    return PixelSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  }
}

Status<> check_calculated_mode(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) {
    return fail("calculated virtual mode pixel dimensions must be non-zero");
  }
  return {};
}

Result<SizedVirtualMode, GeometryError> compute_virtual_mode(const SizingRequest& request) {
  const auto error = [](std::string message) { return fail(GeometryError(std::move(message))); };

  const std::uint32_t alignment = request.alignment;
  // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4.
  if (alignment == 0 || alignment > k_max_alignment || (alignment & (alignment - 1)) != 0) {
    return error("alignment must be a power of two between 1 and 256");
  }
  if (request.preferred_refresh_millihz && *request.preferred_refresh_millihz == 0) {
    return error("preferred refresh must be non-zero when present");
  }
  if (has_zero_side(request.reference.native_pixels)) {
    return error(k_zero_pixels);
  }
  const std::uint32_t reference_width = oriented_pixels(request.reference).width;
  if (has_zero_side(request.target.native_pixels)) {
    return error(k_zero_pixels);
  }
  const PixelSize target = oriented_pixels(request.target);

  const auto reference_mm = oriented_physical_size(request.reference);
  if (!reference_mm) {
    return error(reference_mm.error());
  }
  const auto target_mm = oriented_physical_size(request.target);
  if (!target_mm) {
    return error(target_mm.error());
  }

  // Pixels per millimetre of the reference times the target's width: 3840 pixels over 600 mm and a
  // 300 mm target give 1920. Only widths count here; the height follows from the target's pixel
  // proportion.
  const double wanted =
      static_cast<double>(reference_width) / reference_mm->width * target_mm->width;
  auto fitted = fit_aligned_size(wanted, target.width, target.height, alignment);
  if (!fitted) {
    return error(fitted.error());
  }

  // The scaling strategies replace the first fit, but that fit must have succeeded for them too.
  // With 4500 wanted on a 2560-wide target the scale is about 1.76: RoundedScale takes 1.75 and
  // asks for 4480, IntegerScale takes 2 and asks for 5120.
  if (request.strategy != SizingStrategy::MatchPhysicalSize) {
    const double scale = wanted / static_cast<double>(target.width);
    double factor = 0.0;
    if (request.strategy == SizingStrategy::RoundedScale) {
      // Rounds to the nearest quarter; the floor of 0.25 keeps a tiny scale from rounding to zero.
      factor = std::max(std::round(scale * 4.0) * 0.25, 0.25);
    } else {
      factor = std::max(std::round(scale), 1.0);
    }
    fitted = fit_aligned_size(static_cast<double>(target.width) * factor, target.width,
                              target.height, alignment);
    if (!fitted) {
      return error(fitted.error());
    }
  }

  if (auto checked = check_calculated_mode(fitted->width, fitted->height); !checked) {
    return error(checked.error());
  }

  SizedVirtualMode mode;
  mode.preferred_refresh_millihz = request.preferred_refresh_millihz;
  mode.width = fitted->width;
  mode.height = fitted->height;
  mode.target_width = target.width;
  mode.target_height = target.height;
  // Taken from the final size, not from `factor`, because alignment may have enlarged it. The
  // exact proportion makes both scales equal.
  mode.scale_x = static_cast<double>(mode.width) / static_cast<double>(mode.target_width);
  mode.scale_y = static_cast<double>(mode.height) / static_cast<double>(mode.target_height);
  return mode;
}

Status<> check_virtual_size(std::uint32_t width, std::uint32_t height) {
  if (width < 1 || width > k_max_virtual_dimension || height < 1 ||
      height > k_max_virtual_dimension) {
    return fail("virtual dimensions must be between 1 and 16384");
  }
  return {};
}

Status<> validate_virtual_mode(const VirtualMode& mode) {
  if (auto size = check_virtual_size(mode.width, mode.height); !size) return size;
  if (mode.refresh_numerator == 0 || mode.refresh_denominator == 0) {
    return fail("virtual refresh numerator and denominator must be non-zero");
  }
  if (mode.refresh_numerator < mode.refresh_denominator) {
    return fail("virtual refresh must be at least 1 Hz");
  }
  // Widened to 64 bits because a large denominator times 1000 would wrap in 32. Exactly 1000 Hz
  // passes.
  if (static_cast<std::uint64_t>(mode.refresh_denominator) * 1000 < mode.refresh_numerator) {
    return fail("virtual refresh must not exceed 1000 Hz");
  }
  return {};
}

Result<VirtualMode> virtual_mode_from_millihz(std::uint32_t width, std::uint32_t height,
                                              std::uint32_t refresh_millihz) {
  if (refresh_millihz == 0) {
    return fail("virtual refresh must be non-zero");
  }
  // The divisor lies between 1 and 1000, so the narrowing cast loses nothing. 144000 becomes
  // 144/1; 999 stays 999/1000 and is then refused as below 1 Hz.
  const auto g = static_cast<std::uint32_t>(gcd_by_remainders(refresh_millihz, 1000));
  const VirtualMode mode{width, height, refresh_millihz / g, 1000 / g};
  if (auto valid = validate_virtual_mode(mode); !valid) {
    return fail(valid.error());
  }
  return mode;
}

}  // namespace zavo::virtual_display
