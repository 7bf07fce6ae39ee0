#pragma once
// Which top-level windows of a target display a migration takes over, and the record it keeps
// of each, its saved normal rectangle anchored to the display that holds it.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"
#include "window_migration/migrated_window.h"

namespace zavo::window_migration {

// What the filter works with while the windows are enumerated.
struct WindowEnumeration {
  std::vector<MigratedWindow> windows;
  std::optional<std::string> error;  // the first, which ends the enumeration
  platform::MonitorHandle target_monitor = 0;
  std::uint32_t own_process_id = 0;
};

// Takes a fresh record of the window into `enumeration` when it qualifies. False ends the
// enumeration: a window that is still there could not be read.
bool is_migratable_window(platform::Platform& platform, platform::WindowHandle window,
                          WindowEnumeration& enumeration);

// The qualifying windows on the target monitor in enumeration order, each anchored. The
// displays are read only when some window qualifies.
Result<std::vector<MigratedWindow>, std::string> enumerate_migratable_windows(
    platform::Platform& platform, platform::MonitorHandle target_monitor);

// The work areas of the active displays, in display order.
Result<std::vector<DisplayWorkArea>, std::string> read_work_areas(platform::Platform& platform);

// The display whose monitor shares most of `normal`; on a tie the later one. `areas` is not
// empty.
const DisplayWorkArea& largest_overlap_display(std::span<const DisplayWorkArea> areas,
                                               const Rect& normal, bool tool_window);

}  // namespace zavo::window_migration
