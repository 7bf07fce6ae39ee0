/*
 * Walks the top-level windows, keeps those on one monitor that pass a chain of filters, and
 * records for each its outer rectangle, placement and maximized state. The walk's callback and its
 * caller share one WindowEnumeration, which collects the records and the first read error. Only
 * after the walk are the displays' work areas read, once for the whole list, and each record's
 * normal rectangle is tied to the display it overlaps most.
 */
#include "window_migration/window_snapshot.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/text.h"
#include "display/enumerate.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "window_migration/placement_anchors.h"
#include "window_migration/placement_operations.h"

namespace zavo::window_migration {
namespace {

constexpr std::uint32_t k_placement_length = 44;

// The shell's own windows: taskbars and the desktop behind the icons.
constexpr std::array<std::string_view, 4> k_shell_classes = {
    "Shell_TrayWnd", "Shell_SecondaryTrayWnd", "Progman", "WorkerW"};

// The app-window style is tested first and wins: a window with both the app-window and the
// tool-window style qualifies, while either excluding style without it rejects the window.
bool qualifies_by_style(std::uint32_t ex_style) {
  if ((ex_style & platform::k_ws_ex_appwindow) != 0) return true;
  return (ex_style & (platform::k_ws_ex_toolwindow | platform::k_ws_ex_noactivate)) == 0;
}

std::string read_failed(std::string_view call, const MigratedWindow& window,
                        platform::Win32Error code) {
  return std::string(call) + " failed for pid " + to_decimal(window.process_id) + " class " +
         window.class_name + ": " + platform::win32_error_text(code);
}

// The overlap of a normal rectangle with a display's monitor, the rectangle first taken into
// that display's screen coordinates (a tool window's already are).
std::int64_t overlap_area(const Rect& normal, const DisplayWorkArea& area, bool tool_window) {
  const Point shift = tool_window ? Point{0, 0} : workspace_shift(area);
  const Rect& m = area.monitor;
  // Widened to 64 bits before the shift is added, so coordinates near the 32-bit limits cannot
  // overflow. With no shift and a monitor from 0 to 1920, a span of 1800 to 2200 gives 1920 - 1800
  // = 120; a span beside the monitor gives a negative width.
  const std::int64_t width = std::min<std::int64_t>(std::int64_t{normal.right} + shift.x, m.right) -
                             std::max<std::int64_t>(std::int64_t{normal.left} + shift.x, m.left);
  const std::int64_t height =
      std::min<std::int64_t>(std::int64_t{normal.bottom} + shift.y, m.bottom) -
      std::max<std::int64_t>(std::int64_t{normal.top} + shift.y, m.top);
  // Must come before the product: two negative sides, say -10 and -20, would multiply to an
  // overlap of 200.
  if (width <= 0 || height <= 0) return 0;
  return width * height;
}

NormalAnchor anchor_for(const Rect& normal, bool tool_window,
                        std::span<const DisplayWorkArea> areas) {
  // The check for an empty list also guards the call below, which needs at least one display. A
  // rectangle that cannot be tied to a display gets an empty id and a zero origin.
  if (areas.empty() || normal.empty() || !overlaps_some_work_area(normal, tool_window, areas)) {
    return {"", {0, 0}, true};
  }
  const DisplayWorkArea& area = largest_overlap_display(areas, normal, tool_window);
  return {area.display_id, anchor_origin(area, tool_window), false};
}

}  // namespace

// The result says whether the enumeration goes on, not whether the window qualified: a rejected
// window returns true as well. False comes only after `enumeration.error` is set.
bool is_migratable_window(platform::Platform& platform, platform::WindowHandle window,
                          WindowEnumeration& enumeration) {
  platform::WindowManager& windows = *platform.window_manager;
  if (!windows.is_window_visible(window)) return true;
  if (window == windows.desktop_window() || window == windows.shell_window()) return true;
  const platform::WindowThreadProcess owner = windows.window_thread_process_id(window);
  if (owner.thread_id == 0 || owner.process_id == enumeration.own_process_id) return true;
  if (windows.monitor_from_window(window, platform::k_monitor_defaulttonull) !=
      enumeration.target_monitor) {
    return true;
  }
  // Needed after the monitor test, because Windows places a minimized window on the monitor of its
  // rectangle before it was minimized.
  if (windows.is_iconic(window)) return true;
  std::string class_name = read_window_class(platform, window);
  if (std::find(k_shell_classes.begin(), k_shell_classes.end(), class_name) !=
      k_shell_classes.end()) {
    return true;
  }
  // A window whose cloak cannot be read counts as visible.
  if (auto cloaked = windows.window_cloaked(window); cloaked && *cloaked != 0) return true;
  const std::uint32_t ex_style = windows.window_ex_style(window);
  if (!qualifies_by_style(ex_style)) return true;

  MigratedWindow taken;
  // The class and the ids are filled in before the reads below, since their error texts quote
  // them.
  taken.class_name = std::move(class_name);
  taken.hwnd = window;
  taken.process_id = owner.process_id;
  taken.thread_id = owner.thread_id;
  taken.tool_window = (ex_style & platform::k_ws_ex_toolwindow) != 0;
  // A window that closes while the windows are enumerated is common; only a live window that
  // cannot be read ends the enumeration.
  auto outer = windows.window_rect(window);
  if (!outer) {
    if (!windows.is_window(window)) return true;
    enumeration.error = read_failed("GetWindowRect", taken, outer.error());
    return false;
  }
  if (outer->empty()) return true;
  auto placement = windows.window_placement(window, k_placement_length);
  if (!placement) {
    if (!windows.is_window(window)) return true;
    enumeration.error = read_failed("GetWindowPlacement", taken, placement.error());
    return false;
  }
  taken.saved_outer = *outer;
  taken.saved_placement = *placement;
  taken.was_maximized = windows.is_zoomed(window);
  // Added only once both reads have succeeded, so the list holds no half-read window; the anchor
  // is still unset here.
  enumeration.windows.push_back(std::move(taken));
  return true;
}

Result<std::vector<MigratedWindow>, std::string> enumerate_migratable_windows(
    platform::Platform& platform, platform::MonitorHandle target_monitor) {
  WindowEnumeration enumeration;
  enumeration.target_monitor = target_monitor;
  enumeration.own_process_id = platform.environment->process_id();
  auto enumerated = platform.window_manager->enumerate_windows([&](platform::WindowHandle window) {
    return is_migratable_window(platform, window, enumeration);
  });
  // Checked before the walk's own result: a callback that returns false makes EnumWindows report
  // failure too, and that would hide the window's error.
  if (enumeration.error) return fail(std::move(*enumeration.error));
  if (!enumerated) {
    return fail("EnumWindows failed: " + platform::win32_error_text(enumerated.error()));
  }
  // With nothing to anchor the displays are not read, so a failure to list them cannot fail an
  // empty result.
  if (enumeration.windows.empty()) return enumeration.windows;
  auto areas = read_work_areas(platform);
  if (!areas) return fail(std::move(areas.error()));
  for (MigratedWindow& window : enumeration.windows) {
    window.normal_anchor =
        anchor_for(window.saved_placement.normal_position, window.tool_window, *areas);
  }
  // A member is not moved implicitly on return; without the move the whole list would be copied.
  return std::move(enumeration.windows);
}

Result<std::vector<DisplayWorkArea>, std::string> read_work_areas(platform::Platform& platform) {
  auto displays = display::enumerate_displays(platform, false);
  if (!displays) {
    return fail("could not resolve window placement displays: " + displays.error().message());
  }
  std::vector<DisplayWorkArea> areas;
  areas.reserve(displays->size());
  for (const display::DisplayInfo& display : *displays) {
    auto area = work_area_for(platform, display);
    // One unreadable display fails the whole list, so callers never anchor against a partial set.
    if (!area) return fail(std::move(area.error()));
    areas.push_back(std::move(*area));
  }
  return areas;
}

// `areas` must not be empty. The result refers into the caller's storage and is valid only as long
// as that is.
const DisplayWorkArea& largest_overlap_display(std::span<const DisplayWorkArea> areas,
                                               const Rect& normal, bool tool_window) {
  const DisplayWorkArea* best = &areas.front();
  std::int64_t best_area = overlap_area(normal, *best, tool_window);
  for (const DisplayWorkArea& area : areas.subspan(1)) {
    const std::int64_t overlap = overlap_area(normal, area, tool_window);
    // A tie goes to the later display: overlaps of 300, 500 and 500 pick the third, and when none
    // overlaps the last one is returned.
    if (overlap >= best_area) {
      best = &area;
      best_area = overlap;
    }
  }
  return *best;
}

}  // namespace zavo::window_migration
