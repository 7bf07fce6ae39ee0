#pragma once
// Mode changes of one display, the lookup of a mirror target and the command-line listing.
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "display/display_info.h"
#include "platform/platform.h"

namespace zavo::display {

// Puts the display (addressed by its `device`) into the mode, unrotated; not written to the
// registry.
Status<DisplayError> set_display_mode(platform::Platform& platform, const DisplayInfo& display,
                                      const VirtualMode& mode);

// The one physical, uncloned display with this id.
Result<DisplayInfo, DisplayError> find_physical_output(std::span<const DisplayInfo> displays,
                                                       std::string_view wanted_id);

// A full read of the displays.
Result<std::vector<DisplayInfo>, DisplayError> list_displays(platform::Platform& platform);

}  // namespace zavo::display
