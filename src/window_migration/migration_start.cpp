#include "window_migration/migration_start.h"

#include <atomic>
#include <optional>
#include <vector>

#include "window_migration/placement_anchors.h"
#include "window_migration/placement_operations.h"
#include "window_migration/running_migrations.h"
#include "window_migration/window_claims.h"
#include "window_migration/window_move.h"
#include "window_migration/window_restore.h"
#include "window_migration/window_snapshot.h"

namespace zavo::window_migration {
namespace {

// Numbers migrations 1, 2, 3, ... for the life of the process.
std::atomic<std::uint64_t> g_next_migration_number{1};

// Moves every snapshot this migration can claim; the windows it touched, and the first error.
std::vector<MigratedWindow> move_claimed_windows(platform::Platform& platform, std::uint64_t number,
                                                 std::vector<MigratedWindow> snapshots,
                                                 const Rect& target, const Rect& source,
                                                 std::optional<std::string>& error) {
  std::vector<MigratedWindow> moved;
  for (MigratedWindow& window : snapshots) {
    const WindowIdentity identity = identity_of(window);
    if (!claim_window(number, identity)) continue;
    log_window_state(platform, "snapshot", window, target);
    auto result = move_window_to_virtual(platform, window, target, source);
    // The window that stops the start is named by its program and title, for the user to find.
    if (!result) result.error() += window_owner_text(platform, window);
    if (window.moved) {
      moved.push_back(std::move(window));
    } else {
      release_window_claim(number, identity);
    }
    if (!result) {
      error = std::move(result.error());
      break;
    }
  }
  return moved;
}

}  // namespace

Result<std::unique_ptr<WindowMigrationGuard>, std::string> begin_window_migration(
    platform::Platform& platform, WindowScanner& scanner, const display::DisplayInfo& target,
    const display::DisplayInfo& source, std::unique_ptr<WindowMigrationGuard>* unrestored) {
  platform::WindowManager& windows = *platform.window_manager;
  const Rect target_rect = target.rect();
  const Rect source_rect = source.rect();
  const platform::MonitorHandle target_monitor =
      windows.monitor_from_rect(target_rect, platform::k_monitor_defaulttonull);
  if (target_monitor == 0) return fail("target rectangle is not attached to a monitor");
  if (windows.monitor_from_rect(source_rect, platform::k_monitor_defaulttonull) == 0) {
    return fail("virtual source rectangle is not attached to a monitor");
  }
  const std::uint64_t number = g_next_migration_number.fetch_add(1);

  auto snapshots = enumerate_migratable_windows(platform, target_monitor);
  if (!snapshots) return fail(std::move(snapshots.error()));
  std::optional<std::string> error;
  std::vector<MigratedWindow> moved = move_claimed_windows(platform, number, std::move(*snapshots),
                                                           target_rect, source_rect, error);

  MigrationGuardState state;
  state.window_list = std::make_shared<WindowList>(std::move(moved));
  state.stop_flag = std::make_shared<std::atomic<bool>>(false);
  state.migration_number = number;
  state.target_rect = target_rect;
  // A window that could not be moved would sit hidden under the mirror: the user moves or
  // closes it and starts again.
  const std::string advice = error ? ". Move or close it, then start again." : "";
  // A target unplugged while its windows moved: they would wait on a virtual display that
  // mirrors onto nothing.
  if (!error &&
      windows.monitor_from_rect(target_rect, platform::k_monitor_defaulttonull) != target_monitor) {
    error = "target rectangle is not attached to a monitor";
  }
  if (!error) {
    auto started =
        scanner.start(platform, {number, state.window_list, state.stop_flag, target_rect,
                                 source_rect, target.device, source.device, target.id, source.id});
    if (started) {
      state.scanner = std::move(*started);
      register_running_migration(number, state.window_list, target_rect);
      return std::make_unique<WindowMigrationGuard>(platform, scanner, std::move(state));
    }
    error = std::move(started.error());
  }

  // Every window touched goes back, the one that failed included, and every claim is released;
  // the guard is then inactive and its release does nothing more.
  auto rolled_back = restore_windows(platform, state);
  if (rolled_back) return fail(*error + advice);
  // The windows still away keep their records, so that they are put back once the virtual
  // display is gone.
  if (unrestored != nullptr) {
    *unrestored = std::make_unique<WindowMigrationGuard>(platform, scanner, std::move(state));
  }
  return fail(*error + "; rollback was incomplete: " + rolled_back.error() + advice);
}

Result<std::shared_ptr<MigrationGuard>, MigrationStartError> DesktopWindowMigration::begin(
    const display::DisplayInfo& target, const display::DisplayInfo& source) {
  std::unique_ptr<WindowMigrationGuard> unrestored;
  auto guard = begin_window_migration(platform_, scanner_, target, source, &unrestored);
  if (!guard) return fail(MigrationStartError{std::move(guard.error()), std::move(unrestored)});
  return std::shared_ptr<MigrationGuard>(std::move(*guard));
}

}  // namespace zavo::window_migration
