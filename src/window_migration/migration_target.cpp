/*
 * Re-aims a migration in a fixed order: both new rectangles must lie on monitors, the old scanner
 * is stopped, the saved placements are shifted and anchored again under the list's lock, and then
 * the new target is registered and a new scanner started. The shift is measured from the target
 * rectangle stored in the guard, so that field may change only after the placements have.
 */
#include "window_migration/migration_target.h"

#include <atomic>
#include <limits>
#include <memory>
#include <optional>

#include "window_migration/placement_anchors.h"
#include "window_migration/running_migrations.h"
#include "window_migration/window_snapshot.h"

namespace zavo::window_migration {

Status<std::string> update_migration_target(platform::Platform& platform, WindowScanner& scanner,
                                            MigrationGuardState& guard,
                                            const display::DisplayInfo& target,
                                            const display::DisplayInfo& source) {
  platform::WindowManager& windows = *platform.window_manager;
  const Rect target_rect = target.rect();
  const Rect source_rect = source.rect();
  if (windows.monitor_from_rect(target_rect, platform::k_monitor_defaulttonull) == 0) {
    return fail("updated target rectangle is not attached to a monitor");
  }
  if (windows.monitor_from_rect(source_rect, platform::k_monitor_defaulttonull) == 0) {
    return fail("updated virtual source rectangle is not attached to a monitor");
  }

  // The old scanner watched the old rectangles: what it gathered no longer applies.
  (void)stop_window_scanner(guard);

  // A left edge going from 1920 to 2560 gives dx = 640; a difference beyond 32 bits fails before
  // any record is touched.
  const auto dx = checked_difference(target_rect.left, guard.target_rect.left);
  if (!dx) return fail("updated target horizontal offset overflowed");
  const auto dy = checked_difference(target_rect.top, guard.target_rect.top);
  if (!dy) return fail("updated target vertical offset overflowed");
  {
    // A poisoned list is used as it was left.
    auto list = guard.window_list->lock();
    // The lock spans the reading of the displays and the rewriting of the records, and ends with
    // this block, before the new scanner gets the list.
    auto areas = read_work_areas(platform);
    if (!areas) return fail(std::move(areas.error()));
    if (auto resolved = resolve_saved_placements(*list, *dx, *dy, *areas); !resolved) {
      return resolved;
    }
  }
  // The records now fit the new corner. Storing it before the scanner starts means that, if the
  // start fails, the next re-aim does not apply this shift again.
  guard.target_rect = target_rect;
  register_running_migration(guard.migration_number, guard.window_list, target_rect);
  // The stop left the old flag set, so reusing it would tell the new scanner to stop at once.
  guard.stop_flag = std::make_shared<std::atomic<bool>>(false);
  auto started = scanner.start(
      platform, {guard.migration_number, guard.window_list, guard.stop_flag, target_rect,
                 source_rect, target.device, source.device, target.id, source.id});
  if (!started) return fail(std::move(started.error()));
  guard.scanner = std::move(*started);
  return {};
}

}  // namespace zavo::window_migration
