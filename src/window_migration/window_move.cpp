/*
 * Carries one window from the physical target to the virtual display and confirms that it arrived.
 * The record is first marked as moved, then takes one of two ways: a plain move, or for a
 * maximized window a restore, a placement and a second maximize. Both ways compute their rectangle
 * with the same mapping, which shrinks the size to the virtual display before it pins the corner.
 * Each request to the window is followed by a wait on the state it should produce, and the first
 * failure ends the move with a text naming the step.
 */
#include "window_migration/window_move.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "base/text.h"
#include "platform/window_manager.h"
#include "window_migration/placement_operations.h"

namespace zavo::window_migration {
namespace {

// max(1, min(limit, extent)) of two right - left (or bottom - top) differences.
std::int32_t fitted(std::int64_t limit, std::int64_t extent) {
  // The differences are taken in 64 bits because two 32-bit edges can lie further apart than 32
  // bits hold. An extent of 2560 against a limit of 1920 gives 1920; an empty or inverted
  // rectangle gives 1, so the size stays positive.
  return static_cast<std::int32_t>(std::max<std::int64_t>(1, std::min(limit, extent)));
}

std::int32_t fitted_width(const Rect& source, const Rect& rect) {
  return fitted(std::int64_t{source.right} - source.left, std::int64_t{rect.right} - rect.left);
}

std::int32_t fitted_height(const Rect& source, const Rect& rect) {
  return fitted(std::int64_t{source.bottom} - source.top, std::int64_t{rect.bottom} - rect.top);
}

// "l,t,r,b"; four zeros when the rectangle could not be read.
std::string edges(const std::optional<Rect>& rect) {
  const Rect r = rect.value_or(Rect{});
  return to_decimal(r.left) + "," + to_decimal(r.top) + "," + to_decimal(r.right) + "," +
         to_decimal(r.bottom);
}

Status<std::string> move_restored(platform::Platform& platform, MigratedWindow& window,
                                  const Rect& target, const Rect& source) {
  auto placed = virtual_window_rect(window, window.saved_outer, target.left, target.top, source);
  if (!placed) return fail(std::move(placed.error()));
  if (auto moved = set_window_pos_async(platform, window.hwnd, placed->left, placed->top,
                                        placed->right - placed->left, placed->bottom - placed->top);
      !moved) {
    return fail(with_window_error("window move failed: ", moved.error(), window));
  }
  // An accepted request does not prove that the window went anywhere, so success depends on seeing
  // it on the virtual display's monitor.
  if (!wait_for_window_monitor(platform, window, source)) {
    return fail(with_window_context("window did not move to the virtual display", window));
  }
  return {};
}

// The window has to leave its maximized state first, since moving a maximized window would change
// only its restored rectangle. It is then placed, checked on the virtual display, and only after
// that maximized again.
Status<std::string> move_maximized(platform::Platform& platform, MigratedWindow& window,
                                   const Rect& target, const Rect& source) {
  platform::WindowManager& windows = *platform.window_manager;
  windows.show_window_async(window.hwnd, platform::k_sw_restore);
  if (!wait_for_maximized_state(platform, window, false)) {
    return fail(
        with_window_context("window did not leave its maximized state for migration", window));
  }
  // Read after the restore, so this is the frame of the restored window, kept for the fallback
  // move below.
  auto outer = read_window_rect(platform, window);
  if (!outer) return fail(std::move(outer.error()));
  auto placement = read_window_placement(platform, window);
  if (!placement) return fail(std::move(placement.error()));

  auto placed =
      virtual_window_rect(window, placement->normal_position, target.left, target.top, source);
  if (!placed) return fail(std::move(placed.error()));
  placement->normal_position = *placed;
  // Keeps the window restored while its new place is checked; the saved show command comes back
  // only at the end.
  placement->show_command = platform::k_sw_restore;
  if (auto set = windows.set_window_placement(window.hwnd, *placement); !set) {
    return fail(with_window_error("restored window move failed: ", set.error(), window));
  }
  windows.show_window_async(window.hwnd, platform::k_sw_restore);

  if (!wait_for_window_monitor(platform, window, source)) {
    // The placement did not bring the window over, so its actual frame is moved instead. That
    // mapping starts from the frame and not the normal rectangle, hence the alignment to `placed`
    // afterwards.
    auto fallback = virtual_window_rect(window, *outer, target.left, target.top, source);
    if (!fallback) return fail(std::move(fallback.error()));
    const Rect& f = *fallback;
    if (auto moved = set_window_pos_async(platform, window.hwnd, f.left, f.top, f.right - f.left,
                                          f.bottom - f.top);
        !moved) {
      return fail(
          with_window_error("restored window fallback move failed: ", moved.error(), window));
    }
    if (auto aligned = align_normal_rect(platform, window, *placed); !aligned) {
      return fail(std::move(aligned.error()));
    }
    if (!wait_for_window_monitor(platform, window, source)) {
      // These reads serve the error text only; a failed one leaves its rectangle unset and does
      // not hide the real failure.
      std::optional<Rect> outer_now;
      if (auto read = read_window_rect(platform, window)) outer_now = *read;
      std::optional<Rect> normal_now;
      if (auto read = read_window_placement(platform, window)) normal_now = read->normal_position;
      return fail(with_window_context(
          "restored window did not move to the virtual display (outer=" + edges(outer_now) +
              ", normal=" + edges(normal_now) + ")",
          window));
    }
  }

  // Only the flags and show command come from the saved placement. Its normal rectangle still lies
  // on the physical target, and setting it here would send the window back there.
  placement->flags = window.saved_placement.flags;
  placement->show_command = window.saved_placement.show_command;
  if (auto set = windows.set_window_placement(window.hwnd, *placement); !set) {
    return fail(with_window_error("window state move failed: ", set.error(), window));
  }
  windows.show_window_async(window.hwnd,
                            static_cast<std::int32_t>(window.saved_placement.show_command));
  // Both are checked, as a window can maximize and yet end up on another monitor.
  if (!wait_for_maximized_state(platform, window, true) ||
      !wait_for_window_monitor(platform, window, source)) {
    return fail(
        with_window_context("window did not restore its state on the virtual display", window));
  }
  return {};
}

}  // namespace

Status<std::string> move_window_to_virtual(platform::Platform& platform, MigratedWindow& window,
                                           const Rect& target, const Rect& source) {
  // A window that is gone counts as success and leaves `moved` as it was, so one closed meanwhile
  // does not fail the migration.
  if (!is_same_window(platform, window)) return {};
  // Set before the first request, not after success: the way back skips records without it, and a
  // move that fails halfway may already have displaced the window.
  window.moved = true;
  if (window.was_maximized) return move_maximized(platform, window, target, source);
  return move_restored(platform, window, target, source);
}

Result<Point, std::string> map_window_origin(const MigratedWindow& window, std::int32_t left,
                                             std::int32_t top, std::int32_t width,
                                             std::int32_t height, std::int32_t target_left,
                                             std::int32_t target_top, const Rect& source) {
  const auto horizontal = [&] {
    return with_window_context("horizontal window coordinate overflow", window);
  };
  const auto vertical = [&] {
    return with_window_context("vertical window coordinate overflow", window);
  };
  const auto dx = checked_coordinate(std::int64_t{left} - target_left);
  if (!dx) return fail(horizontal());
  const auto dy = checked_coordinate(std::int64_t{top} - target_top);
  if (!dy) return fail(vertical());
  // The largest offset that keeps the right edge inside the source; 0 when the rectangle is wider
  // than it, which puts it at the left edge.
  const std::int64_t max_x =
      std::max<std::int64_t>(0, std::int64_t{source.right} - (std::int64_t{width} + source.left));
  const std::int64_t max_y =
      std::max<std::int64_t>(0, std::int64_t{source.bottom} - (std::int64_t{height} + source.top));
  // With a target at left 1920 and a source from -1920 to 0, an 800 wide window at 2020 has offset
  // 100 and lands at -1820. One at 3500 has offset 1580, is held to 1120 and lands at -800, its
  // right edge at 0. A window starting left of the target is pinned to the source's left edge.
  const auto x = checked_coordinate(std::int64_t{source.left} +
                                    (*dx < 0 ? 0 : std::min<std::int64_t>(*dx, max_x)));
  if (!x) return fail(horizontal());
  const auto y = checked_coordinate(std::int64_t{source.top} +
                                    (*dy < 0 ? 0 : std::min<std::int64_t>(*dy, max_y)));
  if (!y) return fail(vertical());
  return Point{*x, *y};
}

Result<Rect, std::string> virtual_window_rect(const MigratedWindow& window, const Rect& outer,
                                              std::int32_t target_left, std::int32_t target_top,
                                              const Rect& source) {
  // The size is fitted before the origin is mapped, because the pinning depends on the final width
  // and height. For a source that is not empty, the sums below then stay within its right and
  // bottom edges and cannot overflow.
  const std::int32_t width = fitted_width(source, outer);
  const std::int32_t height = fitted_height(source, outer);
  auto origin = map_window_origin(window, outer.left, outer.top, width, height, target_left,
                                  target_top, source);
  if (!origin) return fail(std::move(origin.error()));
  return Rect{origin->x, origin->y, origin->x + width, origin->y + height};
}

Status<platform::Win32Error> set_window_pos_async(platform::Platform& platform,
                                                  platform::WindowHandle window, std::int32_t x,
                                                  std::int32_t y, std::int32_t width,
                                                  std::int32_t height) {
  return platform.window_manager->set_window_pos(window, 0, x, y, width, height, k_move_flags);
}

}  // namespace zavo::window_migration
