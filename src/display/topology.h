#pragma once
// The topology listing in the diagnostic log, and putting the physical displays of a saved
// topology back after a session.
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/text.h"
#include "display/display_info.h"
#include "platform/platform.h"

namespace zavo::display {

// "<label>: count=<n>" and one record per display, at DEBUG under "display"/"topology-restore".
void log_topology(platform::Platform& platform, std::string_view label,
                  const std::vector<DisplayInfo>& displays);

// Restores positions, modes, rotation and the primary role of the saved physical displays that
// are still attached, then reads the displays again and logs the outcome.
Status<DisplayError> restore_topology(platform::Platform& platform, const TopologySnapshot& saved);

// RECT { left: L, top: T, right: R, bottom: B }
std::string rect_text(const DisplayInfo& display);

// The text between double quotes, backslashes, quotes and control characters escaped.
inline std::string quoted_text(std::string_view text) {
  return debug_quoted(text);
}

}  // namespace zavo::display
