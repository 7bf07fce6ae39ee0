#pragma once
// Display discovery for the UI: one row per physical display of a detailed read, in listing
// order; and the retry of a failed automatic reconnect.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controller/messages.h"
#include "controller/status.h"
#include "diagnostics/log.h"
#include "display/display_info.h"
#include "platform/platform.h"

namespace zavo::controller {

// The rows of every display that is not one of the system's own virtual displays.
std::vector<DisplayEntry> display_entries(const std::vector<display::DisplayInfo>& displays);

// Reads the displays with their details and publishes the rows. A failed read is logged and,
// unless a run is active, published as "Display discovery failed": during a run that status
// would show the running session as stopped.
void controller_discover_displays(platform::Platform& platform, UiUpdateSink& sink,
                                  bool run_active);

// What a failed reconnect start needs to be retried.
struct FailedReconnect {
  std::uint8_t attempt = 0;  // the failed attempt, counted from 1
  const std::vector<mapping::MappingGroupRequest>& groups;
  const std::string& failure;
  const std::shared_ptr<StartupCancel>& cancel;
  std::optional<diagnostics::MappingSessionId> session_id;
};

// A failed reconnect start is retried at once with the next attempt while the failed one is
// below 2; then it is given up with "Automatic reconnect timed out". Nothing happens once the
// start was cancelled. True when a retry was sent.
bool controller_reconnect_failed(const FailedReconnect& failed, const ControllerSender& controller,
                                 UiUpdateSink& sink);
// The same for a reconnect whose streaming ports could not be reserved.
inline bool controller_schedule_reconnect(const FailedReconnect& failed,
                                          const ControllerSender& controller, UiUpdateSink& sink) {
  return controller_reconnect_failed(failed, controller, sink);
}

}  // namespace zavo::controller
