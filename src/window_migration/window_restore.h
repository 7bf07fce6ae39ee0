#pragma once
// The way back of a migration's windows. The first pass runs while the virtual display still
// exists and puts each moved window back on its target; the final pass runs against the
// restored topology, re-aims every saved placement and puts back each window's whole placement.
// Both stop the scanner before they take the window list, hold the list for their whole walk
// and go on past a window that fails; their failures are joined with "; ".
#include <string>

#include "base/result.h"
#include "display/display_info.h"
#include "platform/platform.h"
#include "window_migration/migration_guard.h"

namespace zavo::window_migration {

Status<std::string> restore_windows(platform::Platform& platform, MigrationGuardState& guard);
// The moved windows, while their target is gone, on the primary display: each one centred in
// its work area at its saved size (no larger than the work area), maximized again when it was
// taken maximized. The saved places stay as they are, and so do the `moved` flags.
Status<std::string> place_windows_on_primary(platform::Platform& platform,
                                             MigrationGuardState& guard);
// `target` is the group's target in the restored topology; without it the windows go to the
// primary display, or without one to the display nearest to the window taken first.
Status<std::string> reconcile_windows(platform::Platform& platform, MigrationGuardState& guard,
                                      const display::DisplayInfo* target);
// A window that was maximized when it was taken: maximized again on `target`'s monitor with
// its saved normal rectangle.
Status<std::string> restore_maximized_window(platform::Platform& platform,
                                             const MigratedWindow& window, const Rect& target);
// The release of a guard: the first pass when it is still owed.
void drop_migration_guard(platform::Platform& platform, MigrationGuardState& guard);

}  // namespace zavo::window_migration
