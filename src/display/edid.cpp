/*
 * Takes a monitor's physical size and preferred refresh rate from an EDID base block, once its
 * length and header are accepted. Size and rate are found independently, so either may be missing.
 * The size comes from the first detailed timing that states one, else from the coarser
 * whole-centimetre fields.
 */
#include "display/edid.h"

namespace zavo::display {
namespace {

constexpr std::uint8_t k_header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t k_descriptors[4] = {54, 72, 90, 108};

std::optional<std::uint32_t> preferred_refresh(std::span<const std::uint8_t> e) {
  if ((e[24] & 0x02) == 0) return std::nullopt;
  const std::uint64_t clock = e[54] + 256u * e[55];  // 10 kHz units
  if (clock == 0) return std::nullopt;
  if ((e[71] & 0x80) != 0) return std::nullopt;  // interlaced
  const std::uint64_t h_active = e[56] + 256u * (e[58] >> 4);
  const std::uint64_t h_blank = e[57] + 256u * (e[58] & 0x0F);
  const std::uint64_t v_active = e[59] + 256u * (e[61] >> 4);
  const std::uint64_t v_blank = e[60] + 256u * (e[61] & 0x0F);
  if (h_active == 0 || v_active == 0) return std::nullopt;
  const std::uint64_t total = (h_active + h_blank) * (v_active + v_blank);
  if (total == 0) return std::nullopt;
  // Ten million turns 10 kHz units into millihertz, and half the divisor rounds to nearest: clock
  // 14,850 over 2200 x 1125 pixels gives 60,000.
  const std::uint64_t millihz = (clock * 10'000'000u + total / 2) / total;
  if (millihz < 1'000 || millihz > 1'000'000) return std::nullopt;
  return static_cast<std::uint32_t>(millihz);
}

}  // namespace

EdidDetails read_edid_details(std::span<const std::uint8_t> e) {
  EdidDetails details;
  if (e.size() < 128) return details;
  for (std::size_t i = 0; i < 8; ++i)
    if (e[i] != k_header[i]) return details;

  for (std::size_t offset : k_descriptors) {
    const auto d = e.subspan(offset, 18);
    const unsigned width = d[12] + 256u * (d[14] >> 4);
    const unsigned height = d[13] + 256u * (d[14] & 0x0F);
    // Two leading zero bytes mark a descriptor that is not a timing, whose other bytes are no
    // size.
    if ((d[0] != 0 || d[1] != 0) && width != 0 && height != 0) {
      details.width_mm = width;
      details.height_mm = height;
      break;
    }
  }
  if (!details.width_mm && e[21] != 0 && e[22] != 0) {
    // These bytes are centimetres, so 60 becomes 600 mm.
    details.width_mm = 10.0 * e[21];
    details.height_mm = 10.0 * e[22];
  }
  details.preferred_refresh_millihz = preferred_refresh(e);
  return details;
}

}  // namespace zavo::display
