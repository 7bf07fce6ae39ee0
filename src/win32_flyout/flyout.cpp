/*
 * Places the flyout near its anchor and decides which mouse presses should dismiss it. Placement
 * runs from anchor to nearest monitor to taskbar side to a clamped corner, and a failed query
 * stops it before the window moves. The dismissal test asks what lies under the pressed point and
 * says yes just for the shell's windows and windows that cover a monitor. The mouse hook merely
 * forwards presses to a callback kept per thread, so installing, removing and running the hook
 * belong on one thread.
 */
#include "win32_flyout/flyout.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace zavo::win32_flyout {
namespace {

using platform::MonitorInfo;
using platform::ScreenPoint;
using platform::ScreenRect;

// Right and bottom edges are outside: a rectangle from 0 to 100 holds 99 but not 100, so touching
// rectangles never share a pixel.
bool holds(const ScreenRect& rect, ScreenPoint point) {
  return rect.left <= point.x && point.x < rect.right && rect.top <= point.y &&
         point.y < rect.bottom;
}

// An unset source, or one that answers nothing, holds no point.
bool holds(const std::function<std::optional<ScreenRect>()>& source, ScreenPoint point) {
  if (!source) return false;
  const auto rect = source();
  return rect && holds(*rect, point);
}

// Adds half the extent to the near edge instead of halving the sum of both edges, which could
// overflow. For a 1 x 1 rectangle the centre is its own corner.
ScreenPoint centre_of(const ScreenRect& rect) {
  return {rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2};
}

// The monitor nearest to a point, with its monitor and work rectangles.
std::optional<MonitorInfo> nearest_monitor(platform::WindowManager& windows, ScreenPoint point) {
  // The point becomes a 1 x 1 rectangle because the query takes one. Asking for the nearest
  // monitor also gives an answer for a point that lies off every screen.
  const platform::MonitorHandle monitor = windows.monitor_from_rect(
      {point.x, point.y, point.x + 1, point.y + 1}, platform::k_monitor_defaulttonearest);
  if (monitor == 0) return std::nullopt;
  auto info = windows.monitor_info(monitor, platform::k_monitor_info_size);
  if (!info) return std::nullopt;
  return *info;
}

// The shell's own windows: the main and secondary taskbars and the desktop behind the icons.
constexpr std::array<std::u16string_view, 4> k_shell_classes = {
    u"Shell_TrayWnd", u"Shell_SecondaryTrayWnd", u"Progman", u"WorkerW"};

// The calling thread's press callback. The hook takes a counted reference and calls it outside
// the slot, so a callback that replaces itself does not pull the ground from under its own call.
thread_local std::shared_ptr<const FlyoutPressCallback> t_press_callback;

}  // namespace

// A source that is set but answers nothing falls through to the next one, just like an unset
// source.
std::optional<ScreenRect> flyout_anchor(platform::Input& input, const FlyoutAnchors& anchors) {
  if (anchors.meter_rect) {
    if (auto meter = anchors.meter_rect()) return meter;
  }
  if (anchors.icon_rect) {
    if (auto icon = anchors.icon_rect()) return icon;
  }
  auto cursor = input.cursor_position();
  if (!cursor) return std::nullopt;
  return ScreenRect{cursor->x, cursor->y, cursor->x + 1, cursor->y + 1};
}

FlyoutSide flyout_side(const MonitorInfo& monitor, ScreenPoint centre) {
  const ScreenRect& m = monitor.monitor;
  const ScreenRect& w = monitor.work;
  // A docked taskbar shrinks the work area on its side: a monitor bottom of 1080 with a work
  // bottom of 1040 means Bottom. If several sides are reserved, the first test that matches wins.
  if (w.bottom < m.bottom) return FlyoutSide::Bottom;
  if (w.top > m.top) return FlyoutSide::Top;
  if (w.left > m.left) return FlyoutSide::Left;
  if (w.right < m.right) return FlyoutSide::Right;
  // The distances are taken in 64 bits so that extreme coordinates cannot overflow the
  // subtraction.
  const std::int64_t to_top = std::int64_t{centre.y} - m.top;
  const std::int64_t to_bottom = std::int64_t{m.bottom} - centre.y;
  const std::int64_t to_left = std::int64_t{centre.x} - m.left;
  const std::int64_t to_right = std::int64_t{m.right} - centre.x;
  // The strict comparisons settle ties in the order top, bottom, left, right. On a 1920 x 1080
  // monitor, the point (1900, 1060) is 20 from both the right and the bottom edge and gives
  // Bottom.
  if (to_right < to_top && to_right < to_bottom && to_right < to_left) return FlyoutSide::Right;
  if (to_left < to_top && to_left < to_bottom) return FlyoutSide::Left;
  return to_top <= to_bottom ? FlyoutSide::Top : FlyoutSide::Bottom;
}

// Centres the flyout on the anchor along the taskbar and keeps the margin across it. Take a 1920 x
// 1080 monitor with work bottom 1040, an anchor centred at (1812, 1060) and a 360 x 400 flyout: x
// is 1812 - 180 = 1632, clamped to 1560, and y is 1040 - 400 - 8 = 632. The clamp allows the
// flyout to touch the side edge without a margin.
ScreenPoint flyout_position(const ScreenRect& anchor, const MonitorInfo& monitor,
                            std::int32_t width, std::int32_t height) {
  const ScreenPoint centre = centre_of(anchor);
  const ScreenRect& work = monitor.work;
  std::int32_t x = 0;
  std::int32_t y = 0;
  switch (flyout_side(monitor, centre)) {
    case FlyoutSide::Bottom:
      x = centre.x - width / 2;
      y = work.bottom - height - k_flyout_margin;
      break;
    case FlyoutSide::Top:
      x = centre.x - width / 2;
      y = work.top + k_flyout_margin;
      break;
    case FlyoutSide::Left:
      x = work.left + k_flyout_margin;
      y = centre.y - height / 2;
      break;
    case FlyoutSide::Right:
      x = work.right - width - k_flyout_margin;
      y = centre.y - height / 2;
      break;
  }
  // A flyout larger than the work area keeps its top-left corner inside it.
  x = std::clamp(x, work.left, std::max(work.left, work.right - width));
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  y = std::clamp(y, work.top, std::max(work.top, work.bottom - height));
  return {x, y};
}

bool place_flyout(platform::WindowManager& windows, platform::Input& input,
                  const FlyoutAnchors& anchors, const FlyoutWindow& flyout) {
  if (flyout.handle == 0) return false;
  const auto anchor = flyout_anchor(input, anchors);
  if (!anchor) return false;
  const auto monitor = nearest_monitor(windows, centre_of(*anchor));
  if (!monitor) return false;
  const ScreenPoint at = flyout_position(*anchor, *monitor, flyout.width, flyout.height);
  // The flags make Windows ignore the zero size and the zero insert-after handle, and keep the
  // focus where it is.
  return windows
      .set_window_pos(
          flyout.handle, 0, at.x, at.y, 0, 0,
          platform::k_swp_nosize | platform::k_swp_nozorder | platform::k_swp_noactivate)
      .has_value();
}

bool is_click_outside_flyout(platform::WindowManager& windows, const FlyoutAnchors& anchors,
                             platform::WindowHandle flyout, ScreenPoint point) {
  if (flyout == 0) return false;
  const auto own = windows.window_rect(flyout);
  if (!own) return false;
  // The icon and the meter are excluded although they sit on the taskbar, which would otherwise
  // count as outside.
  if (holds(*own, point) || holds(anchors.icon_rect, point) || holds(anchors.meter_rect, point))
    return false;
  // The window under the point may be a child, such as a button on the taskbar, so the comparisons
  // below use its top-level ancestor.
  const platform::WindowHandle under = windows.window_from_point(point);
  const platform::WindowHandle root = under == 0 ? 0 : windows.root_ancestor(under);
  if (root == 0 || root == flyout) return false;
  if (root == windows.desktop_window()) return true;
  if (const platform::WindowHandle shell = windows.shell_window(); shell != 0 && root == shell)
    return true;
  std::array<char16_t, 256> name{};
  const std::int32_t length = windows.class_name(root, name);
  // A failed class query does not end the test; the window may still qualify by its size.
  if (length > 0) {
    const std::u16string_view seen(name.data(), static_cast<std::size_t>(length));
    if (std::find(k_shell_classes.begin(), k_shell_classes.end(), seen) != k_shell_classes.end())
      return true;
  }
  // A fullscreen window covers its whole monitor.
  const auto bounds = windows.extended_frame_bounds(root);
  if (!bounds) return false;
  const auto monitor = nearest_monitor(windows, point);
  if (!monitor) return false;
  // Compared with the whole monitor, not the work area: a window ending at 1040 above a taskbar on
  // a 1080 screen does not qualify. One that reaches past the monitor's edges does.
  const ScreenRect& m = monitor->monitor;
  return bounds->left <= m.left && bounds->top <= m.top && bounds->right >= m.right &&
         bounds->bottom >= m.bottom;
}

void set_flyout_click_callback(std::shared_ptr<const FlyoutPressCallback> callback) {
  t_press_callback = std::move(callback);
}

platform::HookAnswer flyout_mouse_hook_proc(const platform::MouseHookEvent& event) {
  // Windows requires a hook to pass on events with a negative code without processing them.
  if (event.code >= 0) {
    switch (event.message) {
      case platform::k_wm_lbutton_down:
      case platform::k_wm_rbutton_down:
      case platform::k_wm_mbutton_down:
      case platform::k_wm_xbutton_down:
        // This local copy keeps the callback alive for the whole call, even if the callback
        // empties or replaces the slot.
        if (const auto callback = t_press_callback; callback && *callback)
          (*callback)(event.point.x, event.point.y);
        break;
      default:
        break;
    }
  }
  return platform::HookAnswer::Pass;
}

Result<platform::HookHandle, platform::Win32Error> install_flyout_mouse_hook(
    platform::Input& input, FlyoutPressCallback callback) {
  // Windows runs a low-level hook through the installing thread's message loop, so no press can
  // arrive between this call and the storing of the callback. If the installation fails, an
  // earlier callback stays in place.
  auto hook = input.install_mouse_hook(flyout_mouse_hook_proc, 0);
  if (!hook) return fail(hook.error());
  set_flyout_click_callback(std::make_shared<const FlyoutPressCallback>(std::move(callback)));
  return *hook;
}

// Must run on the thread that installed the hook, because the slot emptied here is the calling
// thread's own.
void remove_flyout_mouse_hook(platform::Input& input, platform::HookHandle hook) {
  (void)input.remove_hook(hook);
  set_flyout_click_callback(nullptr);
}

}  // namespace zavo::win32_flyout
