#include "window_migration/window_restore.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "base/text.h"
#include "diagnostics/log.h"
#include "display/enumerate.h"
#include "display/identity.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "window_migration/placement_anchors.h"
#include "window_migration/placement_operations.h"
#include "window_migration/running_migrations.h"
#include "window_migration/window_claims.h"
#include "window_migration/window_move.h"
#include "window_migration/window_snapshot.h"

namespace zavo::window_migration {
namespace {

constexpr int k_move_attempts = 3;
constexpr const char* k_poisoned = "window migration state lock was poisoned";

Status<std::string> outcome(const std::vector<std::string>& failures) {
  if (failures.empty()) return {};
  return fail(join_with_semicolons(failures));
}

// Where a record's way back is checked: the monitor its defaulted placement lands on, else the
// migration's target.
Rect verification_target(const MigratedWindow& window, const Rect& target) {
  return window.default_monitor.value_or(target);
}

Status<platform::Win32Error> move_to_saved_outer(platform::Platform& platform,
                                                 const MigratedWindow& window) {
  const Rect& outer = window.saved_outer;
  return set_window_pos_async(platform, window.hwnd, outer.left, outer.top,
                              outer.right - outer.left, outer.bottom - outer.top);
}

// A window the user minimised on the virtual display is shown again before it is placed: a
// minimised window keeps its place however it is moved. It may come back maximised.
void show_if_minimized(platform::Platform& platform, const MigratedWindow& window) {
  if (!platform.window_manager->is_iconic(window.hwnd)) return;
  platform.window_manager->show_window_async(window.hwnd, platform::k_sw_restore);
  (void)wait_until_not_minimized(platform, window);
}

// The first pass's way back of a window that was not maximized: nothing when it is back, else
// the texts it adds.
std::vector<std::string> restore_outer_rect(platform::Platform& platform,
                                            const MigratedWindow& window, const Rect& target) {
  const std::string not_restored = with_window_context("window placement was not restored", window);
  // Shown again, and restored when the user maximised it meanwhile: a maximised window moves
  // only its restored rectangle.
  show_if_minimized(platform, window);
  if (platform.window_manager->is_zoomed(window.hwnd)) {
    platform.window_manager->show_window_async(window.hwnd, platform::k_sw_restore);
    (void)wait_for_maximized_state(platform, window, false);
  }
  for (int attempt = 0; attempt < k_move_attempts; ++attempt) {
    if (auto moved = move_to_saved_outer(platform, window); !moved) {
      return {with_window_error("SetWindowPos restore failed: ", moved.error(), window),
              not_restored};
    }
    if (!wait_for_outer_rect(platform, window, window.saved_outer)) continue;
    if (!wait_for_window_monitor(platform, window, target)) return {not_restored};
    return {};
  }
  return {not_restored};
}

// The final pass's way back of a window that was not maximized: its whole saved placement, and
// a second try through a restored window when it does not settle. Nothing when it is back.
std::vector<std::string> final_window_placement(platform::Platform& platform,
                                                const MigratedWindow& window, const Rect& target) {
  platform::WindowManager& windows = *platform.window_manager;
  const Placement& saved = window.saved_placement;
  const Rect& normal = saved.normal_position;
  const auto show_command = static_cast<std::int32_t>(saved.show_command);
  const auto context = [&](std::string_view message) {
    return with_window_context(message, window);
  };

  if (auto set = windows.set_window_placement(window.hwnd, saved); !set) {
    return {with_window_error("final SetWindowPlacement failed: ", set.error(), window)};
  }
  windows.show_window_async(window.hwnd, show_command);
  if (!wait_until_not_minimized(platform, window) ||
      !wait_for_maximized_state(platform, window, false)) {
    return {context("final window state was not restored")};
  }
  // Whether the window stands at its saved outer rectangle after all: a refused move may have
  // been one it did not need, and a slow window may have got there after the last wait.
  const auto in_place = [&] {
    auto outer = read_window_rect(platform, window);
    return outer && *outer == window.saved_outer;
  };
  bool settled = false;
  for (int attempt = 0; attempt < k_move_attempts && !settled; ++attempt) {
    if (auto moved = move_to_saved_outer(platform, window); !moved) {
      std::vector<std::string> texts{
          with_window_error("final SetWindowPos failed: ", moved.error(), window)};
      if (!in_place()) texts.push_back(context("final outer rectangle was not restored"));
      return texts;
    }
    settled = wait_for_outer_rect(platform, window, window.saved_outer);
  }
  if (!settled && !in_place()) return {context("final outer rectangle was not restored")};
  if (wait_for_normal_rect(platform, window, normal) &&
      wait_for_window_monitor(platform, window, target)) {
    return {};
  }

  windows.show_window_async(window.hwnd, platform::k_sw_restore);
  if (!wait_for_maximized_state(platform, window, false)) {
    return {context("final window could not be restored for retry")};
  }
  if (auto moved = move_to_saved_outer(platform, window); !moved) {
    return {with_window_error("final fallback move failed: ", moved.error(), window)};
  }
  if (auto aligned = align_normal_rect(platform, window, normal); !aligned) {
    return {std::move(aligned.error())};
  }
  if (!wait_for_window_monitor(platform, window, target)) {
    return {context("final fallback move missed the target monitor")};
  }
  if (auto set = windows.set_window_placement(window.hwnd, saved); !set) {
    return {with_window_error("final fallback placement failed: ", set.error(), window)};
  }
  windows.show_window_async(window.hwnd, show_command);
  if (wait_until_not_minimized(platform, window) &&
      wait_for_maximized_state(platform, window, false) &&
      wait_for_normal_rect(platform, window, normal) &&
      wait_for_window_monitor(platform, window, target)) {
    return {};
  }
  return {context("final window placement was not restored")};
}

void append(std::vector<std::string>& failures, std::vector<std::string> texts) {
  for (std::string& text : texts) failures.push_back(std::move(text));
}

// The gap between two rectangles, squared; 0 when they touch or overlap.
std::int64_t gap_squared(const Rect& a, const Rect& b) {
  const std::int64_t gx =
      std::max<std::int64_t>({0, std::int64_t{a.left} - b.right, std::int64_t{b.left} - a.right});
  const std::int64_t gy =
      std::max<std::int64_t>({0, std::int64_t{a.top} - b.bottom, std::int64_t{b.top} - a.bottom});
  return gx * gx + gy * gy;
}

std::int64_t overlap(const Rect& a, const Rect& b) {
  const std::int64_t w = std::min<std::int64_t>(a.right, b.right) - std::max(a.left, b.left);
  const std::int64_t h = std::min<std::int64_t>(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The rectangle of `rects` nearest to `place`: the one it overlaps most, else the one with the
// least gap; the first of equals.
std::size_t nearest_to(std::span<const Rect> rects, const Rect& place) {
  std::size_t best = 0;
  const auto closer = [&](const Rect& a, const Rect& b) {
    const std::int64_t oa = overlap(a, place), ob = overlap(b, place);
    if (oa != ob) return oa > ob;
    return gap_squared(a, place) < gap_squared(b, place);
  };
  for (std::size_t i = 1; i < rects.size(); ++i) {
    if (closer(rects[i], rects[best])) best = i;
  }
  return best;
}

// Where the windows go when their target is gone: the primary display, else (a desktop caught
// between two layouts has none) the display nearest to the window taken first, so that no
// window is left on no monitor. None when no display is active.
std::optional<display::DisplayInfo> default_destination(std::vector<display::DisplayInfo> displays,
                                                        const std::optional<Rect>& first_window) {
  for (display::DisplayInfo& display : displays) {
    if (display.primary) return std::move(display);
  }
  if (displays.empty()) return std::nullopt;
  std::size_t best = 0;
  if (first_window) {
    std::vector<Rect> rects;
    for (const display::DisplayInfo& display : displays) rects.push_back(display.rect());
    best = nearest_to(rects, *first_window);
  }
  return std::move(displays[best]);
}

// The work areas of the displays in `shown`, in the order they were read.
std::vector<DisplayWorkArea> shown_work_areas(std::vector<DisplayWorkArea> areas,
                                              std::span<const display::DisplayInfo> shown) {
  std::erase_if(areas, [&](const DisplayWorkArea& area) {
    return std::none_of(shown.begin(), shown.end(), [&](const display::DisplayInfo& display) {
      return display::display_ids_equal(display.id, area.display_id);
    });
  });
  return areas;
}

// Where the parked windows go: the primary when it is shown, else the shown display nearest to
// the target's last place.
const DisplayWorkArea& park_destination(std::span<const DisplayWorkArea> areas,
                                        const Rect& last_target) {
  for (const DisplayWorkArea& area : areas) {
    if (area.primary) return area;
  }
  std::vector<Rect> rects;
  for (const DisplayWorkArea& area : areas) rects.push_back(area.monitor);
  return areas[nearest_to(rects, last_target)];
}

// Whether the window stands on the monitor of one of `areas`.
bool on_one_of(platform::Platform& platform, const MigratedWindow& window,
               std::span<const DisplayWorkArea> areas) {
  platform::WindowManager& manager = *platform.window_manager;
  const platform::MonitorHandle monitor =
      manager.monitor_from_window(window.hwnd, platform::k_monitor_defaulttonull);
  if (monitor == 0) return false;
  return std::any_of(areas.begin(), areas.end(), [&](const DisplayWorkArea& area) {
    return manager.monitor_from_rect(area.monitor, platform::k_monitor_defaulttonull) == monitor;
  });
}

// One window centred in the work area of `destination` at the size it had on its target (a
// maximized one's restored size), maximized again there when it was taken maximized: where it
// then stands, or what failed.
Result<Rect, std::string> park_window(platform::Platform& platform, const MigratedWindow& window,
                                      const DisplayWorkArea& destination) {
  platform::WindowManager& manager = *platform.window_manager;
  const Rect& sized =
      window.was_maximized ? window.saved_placement.normal_position : window.saved_outer;
  // The destination alone, as the display the default placement centres on.
  DisplayWorkArea only = destination;
  only.primary = true;
  auto placed =
      default_window_placement(sized, true, std::span(&only, 1), "target display is not active");
  if (!placed) return fail(with_window_context(placed.error(), window));
  const Rect& rect = placed->rect;
  show_if_minimized(platform, window);
  if (manager.is_zoomed(window.hwnd)) {
    manager.show_window_async(window.hwnd, platform::k_sw_restore);
    (void)wait_for_maximized_state(platform, window, false);
  }
  if (auto moved = set_window_pos_async(platform, window.hwnd, rect.left, rect.top,
                                        rect.right - rect.left, rect.bottom - rect.top);
      !moved) {
    return fail(
        with_window_error("SetWindowPos to a shown display failed: ", moved.error(), window));
  }
  bool placed_there = wait_for_outer_rect(platform, window, rect);
  if (placed_there && window.was_maximized) {
    manager.show_window_async(window.hwnd, platform::k_sw_showmaximized);
    placed_there = wait_for_maximized_state(platform, window, true);
  }
  if (!placed_there || !wait_for_window_monitor(platform, window, destination.monitor)) {
    return fail(with_window_context("window was not placed on a shown display", window));
  }
  auto outer = read_window_rect(platform, window);
  if (!outer) return fail(std::move(outer.error()));
  return *outer;
}

}  // namespace

Status<std::string> park_windows(platform::Platform& platform, MigrationGuardState& guard,
                                 std::span<const display::DisplayInfo> shown) {
  auto read = read_work_areas(platform);
  if (!read) return fail(std::move(read.error()));
  const std::vector<DisplayWorkArea> areas = shown_work_areas(std::move(*read), shown);
  const bool first = !std::exchange(guard.parked, true);
  if (areas.empty()) {
    if (!std::exchange(guard.park_nowhere_logged, true)) {
      diagnostics::log_event(diagnostics::Level::Warn, "windows", "park", std::nullopt,
                             "No physical display outside the mirror targets is shown; the "
                             "windows wait where they are");
    }
    return {};
  }
  const DisplayWorkArea& destination = park_destination(areas, guard.target_rect);
  std::vector<std::string> failures;
  auto windows = guard.window_list->lock();
  for (auto record = windows->rbegin(); record != windows->rend(); ++record) {
    MigratedWindow& window = *record;
    if (!window.moved || !is_same_window(platform, window)) continue;
    if (!first && on_one_of(platform, window, areas)) continue;
    if (auto parked = park_window(platform, window, destination); parked) {
      window.parked_at = *parked;
    } else {
      failures.push_back(std::move(parked.error()));
    }
  }
  return outcome(failures);
}

Status<std::string> return_parked_windows(platform::Platform& platform,
                                          MigrationGuardState& guard) {
  if (!std::exchange(guard.parked, false)) return {};
  guard.park_nowhere_logged = false;
  std::vector<std::string> failures;
  auto windows = guard.window_list->lock();
  for (auto record = windows->rbegin(); record != windows->rend(); ++record) {
    MigratedWindow& window = *record;
    window.parked_at.reset();
    if (!window.moved) continue;
    if (!is_same_window(platform, window)) {
      window.moved = false;
      continue;
    }
    const Rect target = verification_target(window, guard.target_rect);
    if (window.was_maximized) {
      if (auto back = restore_maximized_window(platform, window, target); !back) {
        failures.push_back(std::move(back.error()));
      }
      continue;
    }
    append(failures, restore_outer_rect(platform, window, target));
  }
  return outcome(failures);
}

Status<std::string> restore_windows(platform::Platform& platform, MigrationGuardState& guard) {
  finish_window_scanner(guard);
  std::vector<std::string> failures = guard.warnings;
  auto windows = guard.window_list->lock();
  if (windows.was_poisoned()) failures.emplace_back(k_poisoned);

  for (auto record = windows->rbegin(); record != windows->rend(); ++record) {
    MigratedWindow& window = *record;
    const Rect target = verification_target(window, guard.target_rect);
    log_window_state(platform, "restore-before", window, target);
    if (!window.moved) continue;
    if (!is_same_window(platform, window)) {
      window.moved = false;
      continue;
    }
    if (window.was_maximized) {
      if (auto restored = restore_maximized_window(platform, window, target); restored) {
        window.moved = false;
      } else {
        failures.push_back(std::move(restored.error()));
      }
      continue;
    }
    std::vector<std::string> texts = restore_outer_rect(platform, window, target);
    if (texts.empty()) window.moved = false;
    append(failures, std::move(texts));
  }
  for (const MigratedWindow& window : *windows) {
    log_window_state(platform, "restore-after", window,
                     verification_target(window, guard.target_rect));
  }
  release_migration_claims(guard.migration_number);
  forget_running_migration(guard.migration_number);
  guard.active = false;
  return outcome(failures);
}

namespace {

// Where the final pass puts the windows: the restored target, or the primary display when the
// target is not in the restored topology, or without one (a desktop caught between two layouts)
// the display nearest to the window taken first, so that no window is left on no monitor.
Result<display::DisplayInfo, std::string> reconcile_destination(
    platform::Platform& platform, const display::DisplayInfo* target,
    const std::optional<Rect>& first_window) {
  if (target != nullptr) return *target;
  auto displays = display::enumerate_displays(platform, false);
  if (!displays) return fail(displays.error().message());
  diagnostics::log_event(diagnostics::Level::Warn, "windows", "target-default", std::nullopt,
                         "Saved target display is unavailable; restoring windows to the primary "
                         "display");
  auto destination = default_destination(std::move(*displays), first_window);
  if (!destination) return fail("restored target and primary display are unavailable");
  if (!destination->primary) {
    diagnostics::log_event_string(
        diagnostics::Level::Warn, "windows", "target-default", std::nullopt,
        "No primary display is active; restoring windows to " + destination->device);
  }
  return std::move(*destination);
}

// The final placement of each window that is still the one moved, the last moved first; what
// fails is appended to `failures`.
void place_windows_finally(platform::Platform& platform, std::vector<MigratedWindow>& windows,
                           const Rect& target_rect, std::vector<std::string>& failures) {
  for (auto record = windows.rbegin(); record != windows.rend(); ++record) {
    MigratedWindow& window = *record;
    const Rect window_target = verification_target(window, target_rect);
    log_window_state(platform, "reconcile-before", window, window_target);
    if (!is_same_window(platform, window)) {
      window.moved = false;
      continue;
    }
    std::vector<std::string> texts;
    if (window.was_maximized) {
      if (auto restored = restore_maximized_window(platform, window, window_target); !restored) {
        texts.push_back(std::move(restored.error()));
      }
    } else {
      texts = final_window_placement(platform, window, window_target);
    }
    if (texts.empty()) window.moved = false;
    append(failures, std::move(texts));
  }
  for (const MigratedWindow& window : windows) {
    log_window_state(platform, "reconcile-after", window, verification_target(window, target_rect));
  }
}

}  // namespace

Status<std::string> reconcile_windows(platform::Platform& platform, MigrationGuardState& guard,
                                      const display::DisplayInfo* target) {
  std::optional<Rect> first_window;
  if (target == nullptr) {
    auto windows = guard.window_list->lock();
    if (!windows->empty()) first_window = windows->front().saved_outer;
  }
  auto destination = reconcile_destination(platform, target, first_window);
  if (!destination) return fail(std::move(destination.error()));
  const bool defaulted = target == nullptr;
  const Rect destination_rect = destination->rect();
  const auto dx = checked_difference(destination_rect.left, guard.target_rect.left);
  if (!dx) return fail("restored target horizontal offset overflowed");
  const auto dy = checked_difference(destination_rect.top, guard.target_rect.top);
  if (!dy) return fail("restored target vertical offset overflowed");
  if (platform.window_manager->monitor_from_rect(destination_rect,
                                                 platform::k_monitor_defaulttonull) == 0) {
    return fail("restored target rectangle is not attached to a monitor");
  }

  finish_window_scanner(guard);
  std::vector<std::string> failures = std::exchange(guard.warnings, {});
  auto windows = guard.window_list->lock();
  if (windows.was_poisoned()) failures.emplace_back(k_poisoned);
  auto areas = read_work_areas(platform);
  if (!areas) return fail(std::move(areas.error()));
  if (defaulted && !destination->primary) {
    // The display that stands in for the primary takes the default placements as well.
    for (DisplayWorkArea& area : *areas) area.primary = area.display_id == destination->id;
  }
  if (auto resolved = resolve_saved_placements(*windows, *dx, *dy, *areas); !resolved) {
    return fail(std::move(resolved.error()));
  }
  if (defaulted) {
    const DisplayWorkArea* work = nullptr;
    for (const DisplayWorkArea& area : *areas) {
      if (area.display_id == destination->id) {
        work = &area;
        break;
      }
    }
    if (work == nullptr) return fail("primary display work area is unavailable");
    // A maximised window is moved to its saved frame before it is maximised again; the frame it
    // had lies on the missing target, so on the primary it is the primary's work area.
    for (MigratedWindow& window : *windows) {
      if (window.was_maximized) window.saved_outer = work->work;
    }
  }
  guard.target_rect = destination_rect;
  place_windows_finally(platform, *windows, guard.target_rect, failures);
  return outcome(failures);
}

Status<std::string> restore_maximized_window(platform::Platform& platform,
                                             const MigratedWindow& window, const Rect& target) {
  platform::WindowManager& windows = *platform.window_manager;
  const platform::MonitorHandle monitor =
      windows.monitor_from_rect(target, platform::k_monitor_defaulttonull);
  if (monitor == 0) return fail("restore target rectangle is not attached to a monitor");
  const Rect& saved_normal = window.saved_placement.normal_position;
  const auto mismatch = [&](std::string_view message) {
    return placement_mismatch_error(platform, window, message, target);
  };

  // A failed read only means that the window is not in place.
  if (auto placement = read_window_placement(platform, window);
      placement && windows.is_zoomed(window.hwnd) && !windows.is_iconic(window.hwnd) &&
      windows.monitor_from_window(window.hwnd, platform::k_monitor_defaulttonull) == monitor &&
      placement->normal_position == saved_normal) {
    log_window_state(platform, "restore-already-matched", window, target);
    return {};
  }
  log_window_state(platform, "restore-move-required", window, target);

  // One minimised by the user comes back maximised; the restore below then takes it out of that.
  show_if_minimized(platform, window);
  windows.show_window_async(window.hwnd, platform::k_sw_restore);
  if (!wait_for_maximized_state(platform, window, false)) {
    return fail(mismatch("maximized window could not be restored for migration"));
  }
  if (auto moved = move_to_saved_outer(platform, window); !moved) {
    return fail(mismatch("maximized window return move failed: " +
                         platform::win32_error_text(moved.error())));
  }
  if (!wait_for_window_monitor(platform, window, target)) {
    return fail(mismatch("maximized window did not return to its original monitor"));
  }
  windows.show_window_async(window.hwnd,
                            static_cast<std::int32_t>(window.saved_placement.show_command));
  if (!wait_for_maximized_state(platform, window, true)) {
    return fail(mismatch("window did not maximize after its return move"));
  }
  if (!wait_for_window_monitor(platform, window, target)) {
    return fail(mismatch("maximized window left its original monitor"));
  }
  if (auto set = windows.set_window_placement(window.hwnd, window.saved_placement); !set) {
    return fail(with_window_error("maximized placement restore failed: ", set.error(), window));
  }
  if (!wait_for_maximized_state(platform, window, true)) {
    return fail(mismatch("saved placement did not preserve maximization"));
  }
  if (!wait_for_normal_rect(platform, window, saved_normal)) {
    return fail(mismatch("saved normal rectangle was not restored"));
  }
  if (!wait_for_window_monitor(platform, window, target)) {
    return fail(mismatch("saved placement moved the maximized window off its original monitor"));
  }
  return {};
}

void drop_migration_guard(platform::Platform& platform, MigrationGuardState& guard) {
  if (!guard.active) return;
  if (auto restored = restore_windows(platform, guard); !restored) {
    platform.environment->write_stderr("warning: incomplete window restore: " + restored.error() +
                                       "\n");
  }
}

}  // namespace zavo::window_migration
