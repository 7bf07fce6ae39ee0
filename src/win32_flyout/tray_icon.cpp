/*
 * Asks the given rasteriser to paint the SVG, packs the pixels into a 32-bit colour bitmap, pairs
 * it with a one-bit mask and has the tray build an icon from the two. Each step depends on the one
 * before and returns an error text when it fails. Bitmaps made by then are deleted on each way
 * out, so the caller receives the icon alone.
 */
#include "win32_flyout/tray_icon.h"

#include "win32_flyout/call_failure.h"

namespace zavo::win32_flyout {

Result<platform::IconHandle> make_tray_icon(platform::Tray& tray, const SvgRasterizer& rasterize) {
  if (!rasterize) return fail(std::string(k_icon_decode_failed));
  auto image = rasterize(k_tray_icon_svg, k_tray_icon_size, k_tray_icon_size);
  if (!image) {
    return fail(std::string(image.error() == SvgRasterFailure::Decode ? k_icon_decode_failed
                                                                      : k_icon_rasterize_failed));
  }
  const std::int32_t width = image->width;
  const std::int32_t height = image->height;
  // The signs are tested before the casts, since a negative side cast to an unsigned size would
  // become a huge product.
  const std::size_t count = width > 0 && height > 0 ? std::size_t(width) * std::size_t(height) : 0;
  if (count == 0 || image->rgba.size() < count * 4) {
    return fail(std::string(k_icon_rasterize_failed));
  }

  // A top-down 32-bit section: the words are alpha, red, green, blue from the top byte down,
  // which in memory is the DIB's blue, green, red, alpha.
  platform::BitmapInfoHeader header;
  header.width = width;
  // The negative height makes row 0 the top row, as in the image, so one running index serves both
  // buffers.
  header.height = -height;
  const platform::DeviceContext screen = tray.screen_device_context();
  auto section = tray.create_dib_section(screen, header, platform::k_dib_rgb_colors);
  if (screen != 0) tray.release_screen_device_context(screen);
  if (!section || section->pixels == nullptr) {
    if (section) (void)tray.delete_object(section->bitmap);
    return fail(std::string(k_icon_no_pixel_storage));
  }
  const std::uint8_t* rgba = image->rgba.data();
  for (std::size_t i = 0; i < count; ++i, rgba += 4) {
    // An opaque pixel with the bytes 67 50 A4 FF becomes the word 0xFF6750A4.
    section->pixels[i] = std::uint32_t{rgba[3]} << 24 | std::uint32_t{rgba[0]} << 16 |
                         std::uint32_t{rgba[1]} << 8 | std::uint32_t{rgba[2]};
  }

  // An all-zero mask: the colour bitmap's alpha decides.
  const std::size_t row = (std::size_t(width) + 15) / 16 * 2;
  // Each mask row fills whole 16-bit words: width 32 gives 47 / 16 * 2 = 4 bytes, width 33 gives
  // 6.
  const std::vector<std::uint8_t> mask_bits(row * std::size_t(height), 0);
  auto mask = tray.create_bitmap(width, height, 1, 1, mask_bits);
  if (!mask) {
    (void)tray.delete_object(section->bitmap);
    return fail(failed_call_text("CreateBitmap", mask.error()));
  }
  // Windows copies both bitmaps into the icon, so they are deleted on success and on failure
  // alike.
  auto icon = tray.create_icon_indirect({true, 0, 0, *mask, section->bitmap});
  (void)tray.delete_object(*mask);
  (void)tray.delete_object(section->bitmap);
  if (!icon) return fail(failed_call_text("CreateIconIndirect", icon.error()));
  return *icon;
}

}  // namespace zavo::win32_flyout
