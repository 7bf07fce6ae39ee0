/*
 * Turns a detailed display listing into the rows the UI shows and publishes them, or reports that
 * the listing failed. The data runs one way: the listing is read, virtual displays are dropped,
 * the others are converted one by one in their order, and the result goes to the sink.
 */
#include "controller/discovery.h"

#include <algorithm>
#include <limits>

#include "base/text.h"
#include "diagnostics/log.h"
#include "display/enumerate.h"

namespace zavo::controller {
namespace {

using diagnostics::Level;

// n × 1000 ÷ d in millihertz, d = 0 taken as 1; what does not fit 32 bits is held at the top.
std::uint32_t refresh_millihz(std::uint32_t numerator, std::uint32_t denominator) {
  // The product needs 64 bits: in 32 it would wrap from a numerator of 4294968 on. The division
  // rounds down: 60000/1001 gives 59940.
  const std::uint64_t value = std::uint64_t{numerator} * 1000 / std::max(denominator, 1u);
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

DisplayEntry display_entry(const display::DisplayInfo& info) {
  DisplayEntry entry;
  entry.edid_physical_size = EntryPhysicalSize{info.physical_width_mm, info.physical_height_mm};
  // Starts out equal to the EDID size; nothing here corrects it.
  entry.effective_physical_size = entry.edid_physical_size;
  entry.id = info.id;
  entry.name = info.name;
  // Widened before subtracting, so extreme coordinates cannot overflow. A display left of the
  // primary, from -1920 to 0 and 1080 high, reads "1920×1080" after its name.
  entry.summary = info.name + " \u00B7 " + to_decimal(std::int64_t{info.right} - info.left) +
                  "\u00D7" + to_decimal(std::int64_t{info.bottom} - info.top);
  if (info.primary) entry.summary += " \u00B7 Primary";
  entry.edid_refresh_millihz = info.edid_refresh_millihz;
  entry.native_width = info.native_width;
  entry.native_height = info.native_height;
  entry.current_refresh_millihz = refresh_millihz(info.refresh_numerator, info.refresh_denominator);
  entry.rotation = info.rotation;
  return entry;
}

}  // namespace

std::vector<DisplayEntry> display_entries(const std::vector<display::DisplayInfo>& displays) {
  std::vector<DisplayEntry> entries;
  for (const auto& info : displays) {
    if (!info.is_virtual) entries.push_back(display_entry(info));
  }
  return entries;
}

void controller_discover_displays(platform::Platform& platform, UiUpdateSink& sink,
                                  bool run_active) {
  auto displays = display::enumerate_displays(platform, true);
  if (!displays) {
    const std::string& text = displays.error().message();
    diagnostics::log_event(Level::Error, "controller", "display-discovery", std::nullopt, text);
    if (!run_active)
      controller_publish_status(sink, ControllerUpdate{discovery_failed_status(text)});
    return;
  }
  // Sent during a run as well, and also with no rows, so an empty listing is published like any
  // other.
  controller_publish_status(
      sink, ControllerUpdate{ControllerUpdate::Displays{display_entries(*displays)}});
}

}  // namespace zavo::controller
