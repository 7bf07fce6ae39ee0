#pragma once
// The re-aim of a running migration after the displays moved: the saved rectangles of its
// windows follow the target's new corner and are anchored again on the current displays, and a
// new scanner watches the new target and virtual display. No window moves, and the migration
// keeps its number, its claims and its window list.
#include <string>

#include "base/result.h"
#include "display/display_info.h"
#include "platform/platform.h"
#include "window_migration/migration_guard.h"
#include "window_migration/window_scanner.h"

namespace zavo::window_migration {

// Only the desktop rectangles and device names of the two displays are used. A failure before the
// scanner is stopped changes nothing; a later one leaves the migration without a scanner until the
// next re-aim or the stop.
Status<std::string> update_migration_target(platform::Platform& platform, WindowScanner& scanner,
                                            MigrationGuardState& guard,
                                            const display::DisplayInfo& target,
                                            const display::DisplayInfo& source);

}  // namespace zavo::window_migration
