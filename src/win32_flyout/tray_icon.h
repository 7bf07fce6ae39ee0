#pragma once
// The notification icon's picture: a small monitor drawn as SVG, rasterised by the UI toolkit
// through a seam (the host itself draws nothing), then turned into a Windows icon.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/tray.h"

namespace zavo::win32_flyout {

// The picture, byte for byte: a 32 × 32 view box, one child element a line.
inline constexpr std::string_view k_tray_icon_svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\">\n"
    "  <rect x=\"2\" y=\"4\" width=\"28\" height=\"20\" rx=\"5\" fill=\"#6750A4\"/>\n"
    "  <path d=\"M8 10h16v8H8z\" fill=\"#FFFFFF\"/>\n"
    "  <path d=\"M12 28h8M16 24v4\" stroke=\"#6750A4\" stroke-width=\"3\" "
    "stroke-linecap=\"round\"/>\n"
    "  <circle cx=\"23\" cy=\"9\" r=\"3\" fill=\"#B6F2C2\"/>\n"
    "</svg>\n";
inline constexpr int k_tray_icon_size = 32;

// Pixels, 8-bit red, green, blue and alpha each, rows top-down.
struct RgbaImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// What the toolkit's image facility could not do.
enum class SvgRasterFailure { Decode, Rasterize };

// The toolkit's rasteriser: the SVG text at width × height pixels.
using SvgRasterizer = std::function<Result<RgbaImage, SvgRasterFailure>(
    std::string_view svg, std::int32_t width, std::int32_t height)>;

inline constexpr const char* k_icon_decode_failed = "failed to decode the embedded tray icon";
inline constexpr const char* k_icon_rasterize_failed = "failed to rasterize the embedded tray icon";
inline constexpr const char* k_icon_no_pixel_storage = "tray icon bitmap has no pixel storage";

// The icon of the notification area, drawn by `rasterize`; the error text on failure. Nothing
// made on the way is left behind.
Result<platform::IconHandle> make_tray_icon(platform::Tray& tray, const SvgRasterizer& rasterize);

}  // namespace zavo::win32_flyout
