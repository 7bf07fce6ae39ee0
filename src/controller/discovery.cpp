#include "controller/discovery.h"

#include <algorithm>
#include <limits>

#include "base/text.h"
#include "display/enumerate.h"

namespace zavo::controller {
namespace {

using diagnostics::Level;

constexpr std::uint8_t k_last_reconnect_attempt = 2;

// n × 1000 ÷ d in millihertz, d = 0 taken as 1; what does not fit 32 bits is held at the top.
std::uint32_t refresh_millihz(std::uint32_t numerator, std::uint32_t denominator) {
  const std::uint64_t value = std::uint64_t{numerator} * 1000 / std::max(denominator, 1u);
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

DisplayEntry display_entry(const display::DisplayInfo& info) {
  DisplayEntry entry;
  entry.edid_physical_size = EntryPhysicalSize{info.physical_width_mm, info.physical_height_mm};
  entry.effective_physical_size = entry.edid_physical_size;
  entry.id = info.id;
  entry.name = info.name;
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
  controller_publish_status(
      sink, ControllerUpdate{ControllerUpdate::Displays{display_entries(*displays)}});
}

bool controller_reconnect_failed(const FailedReconnect& failed, const ControllerSender& controller,
                                 UiUpdateSink& sink) {
  if (failed.cancel->is_cancelled()) return false;
  const std::uint32_t attempt = failed.attempt;
  if (failed.attempt < k_last_reconnect_attempt) {
    diagnostics::log_event_fmt(Level::Warn, "controller", "reconnect-retry", failed.session_id,
                               "reconnect attempt ", attempt, " failed; retrying with attempt ",
                               attempt + 1, ": ", failed.failure);
    (void)controller.send(ControllerMessage{ControllerCommand{ControllerCommand::Start{
        failed.groups, failed.cancel,
        StartReason::reconnect(static_cast<std::uint8_t>(failed.attempt + 1))}}});
    return true;
  }
  diagnostics::log_event_fmt(Level::Error, "controller", "reconnect-exhausted", failed.session_id,
                             "automatic reconnect failed after ", attempt,
                             " attempts: ", failed.failure);
  controller_publish_status(sink, ControllerUpdate{reconnect_timed_out_status(
                                      "Automatic reconnect failed after " + to_decimal(attempt) +
                                      " attempts: " + failed.failure)});
  return false;
}

}  // namespace zavo::controller
