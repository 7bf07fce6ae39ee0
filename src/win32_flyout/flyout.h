#pragma once
// The flyout's placement beside the tray icon or the taskbar meter, and the low-level mouse hook
// that tells a press outside it. Plain code over the platform's window manager and input; the
// window itself is the caller's, known here only by its native handle and physical size.
//
// Coordinates are physical screen pixels: the program is per-monitor DPI aware, so the margin
// does not scale.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/result.h"
#include "platform/errors.h"
#include "platform/input.h"
#include "platform/screen_geometry.h"
#include "platform/window_manager.h"

namespace zavo::win32_flyout {

// Between the flyout and the taskbar's edge of the work area.
inline constexpr std::int32_t k_flyout_margin = 8;

// Where the flyout may be anchored before the cursor: the taskbar meter's rectangle while the
// meter is visible, then the notification icon's. Either may be empty (or answer nothing).
struct FlyoutAnchors {
  std::function<std::optional<platform::ScreenRect>()> meter_rect;
  std::function<std::optional<platform::ScreenRect>()> icon_rect;
};

// The flyout's window as placement sees it: its native handle (0 while it has none) and its size
// in physical pixels.
struct FlyoutWindow {
  platform::WindowHandle handle = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

enum class FlyoutSide { Bottom, Top, Left, Right };

// The anchor: the meter, else the icon, else 1 x 1 at the cursor; none when the cursor cannot
// be read either.
std::optional<platform::ScreenRect> flyout_anchor(platform::Input& input,
                                                  const FlyoutAnchors& anchors);
// The side of the work area the taskbar takes, or with no taskbar (auto-hidden) the monitor
// edge nearest to the anchor's centre.
FlyoutSide flyout_side(const platform::MonitorInfo& monitor, platform::ScreenPoint centre);
// The flyout's top-left corner for an anchor on that monitor, clamped into the work area.
platform::ScreenPoint flyout_position(const platform::ScreenRect& anchor,
                                      const platform::MonitorInfo& monitor, std::int32_t width,
                                      std::int32_t height);
// Moves the window next to its anchor on the anchor's nearest monitor; whether it was moved. A
// failed anchor, cursor or monitor query leaves it where it is.
bool place_flyout(platform::WindowManager& windows, platform::Input& input,
                  const FlyoutAnchors& anchors, const FlyoutWindow& flyout);

// Whether a press at `point` should dismiss the flyout: on the desktop, a taskbar or a
// fullscreen window, never inside the flyout, the icon or the meter, nor on an ordinary window.
// Any failed query answers false.
bool is_click_outside_flyout(platform::WindowManager& windows, const FlyoutAnchors& anchors,
                             platform::WindowHandle flyout, platform::ScreenPoint point);

// The callback a button press hands (x, y) to, on the hook's thread while the hook runs.
using FlyoutPressCallback = std::function<void(std::int32_t x, std::int32_t y)>;

// Stores the calling thread's press callback, releasing the one before; null empties the slot.
void set_flyout_click_callback(std::shared_ptr<const FlyoutPressCallback> callback);
// The hook procedure: a button press (left, right, middle or X) with code >= 0 goes to the
// calling thread's callback. It always passes the event on; the flyout never swallows a press.
platform::HookAnswer flyout_mouse_hook_proc(const platform::MouseHookEvent& event);
// Installs the low-level mouse hook on the calling thread, then stores `callback` in its slot.
// A failed hook returns the system error and stores nothing.
Result<platform::HookHandle, platform::Win32Error> install_flyout_mouse_hook(
    platform::Input& input, FlyoutPressCallback callback);
// Removes the hook (a failure is ignored) and empties the calling thread's slot.
void remove_flyout_mouse_hook(platform::Input& input, platform::HookHandle hook);

}  // namespace zavo::win32_flyout
