/*
 * Switches one display to a mode that Windows lists for it, and picks a mirror target out of a
 * list of displays. The mode change goes by GDI device name, while the lookup goes by display id
 * and then uses the device name to detect clones. The lookup judges only the list it is given and
 * does not read the displays again.
 */
#include "display/mode.h"

#include "base/text.h"
#include "display/enumerate.h"
#include "display/identity.h"
#include "platform/display_config.h"

namespace zavo::display {

Status<DisplayError> set_display_mode(platform::Platform& platform, const DisplayInfo& display,
                                      const VirtualMode& mode) {
  if (mode.refresh_denominator == 0) return fail(DisplayError("requested refresh rate is invalid"));
  // Listed frequencies are whole hertz, so the fraction is rounded to the nearest one: 59940/1000
  // gives (59940 + 500) / 1000 = 60. The sum is 64-bit so that a large numerator cannot wrap.
  const std::uint64_t hertz =
      (std::uint64_t{mode.refresh_numerator} + mode.refresh_denominator / 2) /
      mode.refresh_denominator;
  const std::string wanted =
      to_decimal(mode.width) + "x" + to_decimal(mode.height) + "@" + to_decimal(hertz);
  platform::DisplayConfig& config = *platform.display_config;

  // The loop stops short of k_enum_current_settings because that number asks for the current mode
  // instead of a list entry.
  for (std::uint32_t number = 0; number != platform::k_enum_current_settings; ++number) {
    auto listed = config.enum_settings(display.device, number, platform::k_eds_rotatedmode);
    if (!listed) break;
    if (listed->pels_width != mode.width || listed->pels_height != mode.height ||
        listed->display_frequency != hertz || listed->display_orientation != 0)
      continue;
    // Starting from the listed entry keeps its colour depth, which is submitted too.
    platform::DevMode request = *listed;
    request.pels_width = mode.width;
    request.pels_height = mode.height;
    request.display_orientation = 0;
    request.fields = platform::k_dm_bitsperpel | platform::k_dm_pelswidth |
                     platform::k_dm_pelsheight | platform::k_dm_displayfrequency |
                     platform::k_dm_display_orientation;
    const std::int32_t status =
        config.change_settings(display.device, &request, platform::k_cds_fullscreen);
    if (status != platform::k_disp_change_successful) {
      return fail(DisplayError("ChangeDisplaySettingsExW(" + display.device +
                               ") rejected native mode " + wanted + " with status " +
                               to_decimal(status)));
    }
    return {};
  }
  return fail(DisplayError(display.device + " does not expose requested mode " + wanted));
}

Result<DisplayInfo, DisplayError> find_physical_output(std::span<const DisplayInfo> displays,
                                                       std::string_view wanted_id) {
  const DisplayInfo* candidate = nullptr;
  int matches = 0;
  for (const DisplayInfo& display : displays) {
    if (!display_ids_equal(display.id, wanted_id)) continue;
    // Keeps the first match but goes on counting, so that a duplicate id is refused instead of
    // resolved by list order.
    if (matches++ == 0) candidate = &display;
  }
  if (matches == 0)
    return fail(DisplayError("active display id not found: " + std::string(wanted_id)));
  if (matches > 1) return fail(DisplayError("display id is ambiguous: " + std::string(wanted_id)));
  if (candidate->is_virtual)
    return fail(DisplayError("the physical output cannot be the ZAVO virtual display"));
  // The count includes the candidate itself, so 1 means that no other display shares its device
  // name.
  int sharing = 0;
  for (const DisplayInfo& display : displays)
    if (ascii_iequals(display.device, candidate->device)) ++sharing;
  if (sharing != 1)
    return fail(DisplayError("cloned outputs sharing one GDI display name are not supported"));
  return *candidate;
}

Result<std::vector<DisplayInfo>, DisplayError> list_displays(platform::Platform& platform) {
  return enumerate_displays(platform, true);
}

}  // namespace zavo::display
