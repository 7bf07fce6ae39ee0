#pragma once
// The way back of a migration's windows. The first pass runs while the virtual display still
// exists and puts each moved window back on its target; the final pass runs against the
// restored topology, re-aims every saved placement and puts back each window's whole placement.
// Both stop the scanner before they take the window list, hold the list for their whole walk
// and go on past a window that fails; their failures are joined with "; ".
#include <span>
#include <string>

#include "base/result.h"
#include "display/display_info.h"
#include "platform/platform.h"
#include "window_migration/migration_guard.h"

namespace zavo::window_migration {

Status<std::string> restore_windows(platform::Platform& platform, MigrationGuardState& guard);
// The moved windows, while their target is gone, on a display of `shown`: the primary when it is
// one, else the one nearest to the target's last place. The first park of an absence centres
// each window in that display's work area at its saved size (no larger than the work area),
// maximized again when it was taken maximized; a later one leaves a window alone where it is on
// a display of `shown`, so that what the user arranged meanwhile stays. With no display to go
// to, the windows stay where they are and that is logged once in the absence. The saved places,
// the `moved` flags and the claims stay as they are.
Status<std::string> park_windows(platform::Platform& platform, MigrationGuardState& guard,
                                 std::span<const display::DisplayInfo> shown);
// The end of an absence, after the re-aim: each parked window back at its saved place on the
// target, where the scanner takes it again. Claims, `moved` flags and the migration's
// registration stay, and so does `active`.
Status<std::string> return_parked_windows(platform::Platform& platform, MigrationGuardState& guard);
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
