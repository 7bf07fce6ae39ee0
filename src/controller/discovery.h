#pragma once
// Display discovery for the UI: one row per physical display of a detailed read, in listing
// order.
#include <vector>

#include "controller/status.h"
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

}  // namespace zavo::controller
