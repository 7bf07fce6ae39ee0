#pragma once
// Geometry shared by the configuration files, the mapping plan, the UI forms and the virtual
// displays: display sizes and orientation, the sizing of a virtual display from a reference
// display's pixel density, and the mode a virtual display is created with.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

#include "base/result.h"

namespace zavo::virtual_display {

// How a display is turned. Deg90 and Deg270 exchange the axes; the ordinal times 90 gives
// degrees.
enum class Rotation : std::uint8_t { Deg0 = 0, Deg90 = 1, Deg180 = 2, Deg270 = 3 };

// True for the rotations that exchange width and height.
constexpr bool swaps_axes(Rotation rotation) {
  return rotation == Rotation::Deg90 || rotation == Rotation::Deg270;
}

// Pixel size of a display's native mode, unrotated.
struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Proportion of a display's picture in its native orientation, such as 16:9.
struct AspectRatio {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const AspectRatio&, const AspectRatio&) = default;
};

// Physical size of a display's picture in millimetres, native orientation.
struct DimensionsMm {
  double width = 0.0;
  double height = 0.0;
  friend bool operator==(const DimensionsMm&, const DimensionsMm&) = default;
};

// The picture's diagonal in millimetres.
struct DiagonalMm {
  double mm = 0.0;
  friend bool operator==(const DiagonalMm&, const DiagonalMm&) = default;
};

using PhysicalMeasurement = std::variant<DimensionsMm, DiagonalMm>;

// One display as the sizing sees it.
struct DisplayGeometry {
  PixelSize native_pixels;
  PhysicalMeasurement physical = DimensionsMm{};
  std::optional<AspectRatio> aspect_ratio;
  Rotation rotation = Rotation::Deg0;
  friend bool operator==(const DisplayGeometry&, const DisplayGeometry&) = default;
};

enum class SizingStrategy : std::uint8_t {
  MatchPhysicalSize = 0,
  RoundedScale = 1,
  IntegerScale = 2,
};

// One sizing question: reproduce the reference's pixel density on the target.
struct SizingRequest {
  DisplayGeometry reference;
  DisplayGeometry target;
  SizingStrategy strategy = SizingStrategy::MatchPhysicalSize;
  std::uint32_t alignment = 2;
  std::optional<std::uint32_t> preferred_refresh_millihz;
  friend bool operator==(const SizingRequest&, const SizingRequest&) = default;
};

// The answer to a sizing question. Width and height are in the target's orientation;
// target_width/target_height are the target's oriented pixel size.
struct SizedVirtualMode {
  std::optional<std::uint32_t> preferred_refresh_millihz;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t target_width = 0;
  std::uint32_t target_height = 0;
  double scale_x = 0.0;
  double scale_y = 0.0;
  friend bool operator==(const SizedVirtualMode&, const SizedVirtualMode&) = default;
};

// The mode of one virtual display; refresh in hertz is numerator / denominator.
struct VirtualMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_numerator = 0;
  std::uint32_t refresh_denominator = 0;
  friend bool operator==(const VirtualMode&, const VirtualMode&) = default;
};

// The mode a virtual display is planned with while nothing sizes it: 3840 × 2160 at 240 Hz.
inline constexpr VirtualMode k_default_virtual_mode{3840, 2160, 240, 1};

// The failure of a sizing computation: one message text.
class GeometryError {
 public:
  GeometryError() = default;
  explicit GeometryError(std::string message) : message_(std::move(message)) {}

  const std::string& message() const { return message_; }
  // The display form is the message alone.
  const std::string& display() const { return message_; }
  // GeometryError("…"), the text quoted with backslash escapes.
  std::string debug() const;

  friend bool operator==(const GeometryError&, const GeometryError&) = default;

 private:
  std::string message_;
};

std::ostream& operator<<(std::ostream& out, const GeometryError& error);

// Oriented physical width and height of a display in millimetres.
struct PhysicalSizeMm {
  double width = 0.0;
  double height = 0.0;
};

// Sizes a virtual display for a request; the first failing check's message wins.
Result<SizedVirtualMode, GeometryError> compute_virtual_mode(const SizingRequest& request);

// The display's physical size as it is turned, each side checked against 10 to 10000 mm.
Result<PhysicalSizeMm> oriented_physical_size(const DisplayGeometry& geometry);

// Smallest size with exactly the proportion ratio_width:ratio_height (reduced) whose width reaches
// `wanted_width` and whose sides are multiples of `alignment` (a power of two).
Result<PixelSize> fit_aligned_size(double wanted_width, std::uint32_t ratio_width,
                                   std::uint32_t ratio_height, std::uint32_t alignment);

// Refuses a computed mode with a zero side.
Status<> check_calculated_mode(std::uint32_t width, std::uint32_t height);

// 1 to 16384 pixels a side: the sizes a virtual display can take.
Status<> check_virtual_size(std::uint32_t width, std::uint32_t height);

// 1 to 16384 pixels a side, a refresh from 1 Hz to 1000 Hz.
Status<> validate_virtual_mode(const VirtualMode& mode);

// The mode with the refresh in millihertz reduced to a fraction (59940 gives 2997/50), validated.
Result<VirtualMode> virtual_mode_from_millihz(std::uint32_t width, std::uint32_t height,
                                              std::uint32_t refresh_millihz);

}  // namespace zavo::virtual_display
