/*
 * Draws the frame-rate meter as a child window of the taskbar, just left of the notification area.
 * Each place() call measures the taskbar, stores the new values, creates the window again if its
 * parent changed, then moves and shows it. The window procedure finds those values through a map
 * from handle to state, paints from them, and posts clicks to the host window. The map points into
 * the TaskbarMeter object, so the destructor removes the window and its entry before the state
 * goes away. A separate atomic handle lets taskbar_meter_rect find the window without taking the
 * mutex.
 */
#include "win32_flyout/taskbar_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "base/saturating.h"
#include "base/text.h"
#include "diagnostics/log.h"
#include "platform/appearance.h"
#include "win32_flyout/call_failure.h"

namespace zavo::win32_flyout {
namespace {

using platform::ScreenRect;
using platform::WindowHandle;

// The meter windows' state, by window: what Windows keeps as the window's user data; and the
// meter window that `taskbar_meter_rect` reads. Kept with the window manager, as a process of
// Windows keeps them with its one, so two machines in one process keep theirs apart. The class
// procedure is registered once and serves every meter window.
struct MeterWindows {
  std::atomic<WindowHandle> meter{0};
  std::mutex mutex;
  // The pointers are borrowed from the TaskbarMeter objects; the map does not own them.
  std::map<WindowHandle, TaskbarMeterState*> states;
};
MeterWindows& meter_windows(platform::WindowManager& windows) {
  return windows.kept<MeterWindows>();
}

// The mutex guards the map and not the state behind the pointer, which is used after the lock is
// gone. Null means the window has no entry, as during its creation or after its destruction.
TaskbarMeterState* state_of(platform::WindowManager& windows, WindowHandle window) {
  MeterWindows& kept = meter_windows(windows);
  std::lock_guard<std::mutex> held(kept.mutex);
  auto found = kept.states.find(window);
  return found == kept.states.end() ? nullptr : found->second;
}

void set_state(platform::WindowManager& windows, WindowHandle window, TaskbarMeterState* state) {
  MeterWindows& kept = meter_windows(windows);
  std::lock_guard<std::mutex> held(kept.mutex);
  if (state == nullptr) {
    kept.states.erase(window);
  } else {
    kept.states[window] = state;
  }
}

// Runs the calling thread with `window`'s DPI awareness until it leaves scope.
class ThreadDpiSwitch {
 public:
  // Window coordinates are reported according to the calling thread's DPI awareness, so
  // measurements made under another awareness would not match the window's own pixels.
  ThreadDpiSwitch(platform::WindowManager& windows, WindowHandle window) : windows_(windows) {
    const platform::DpiAwarenessContext wanted = windows.window_dpi_awareness_context(window);
    if (wanted != 0) previous_ = windows.set_thread_dpi_awareness_context(wanted);
  }
  ~ThreadDpiSwitch() {
    // Zero means that no switch took place, so there is nothing to restore.
    if (previous_ != 0) (void)windows_.set_thread_dpi_awareness_context(previous_);
  }
  ThreadDpiSwitch(const ThreadDpiSwitch&) = delete;
  ThreadDpiSwitch& operator=(const ThreadDpiSwitch&) = delete;

 private:
  platform::WindowManager& windows_;
  platform::DpiAwarenessContext previous_ = 0;
};

// The handle and the rectangle in the debug forms the diagnostics use elsewhere.
std::string handle_text(WindowHandle handle) {
  return "HWND(" + hex_lower(static_cast<std::uint64_t>(handle)) + ")";
}

std::string rect_text(const ScreenRect& rect) {
  return rect_debug_form(rect.left, rect.top, rect.right, rect.bottom);
}

// Without an appearance service, or when the setting cannot be read, the theme counts as dark.
bool light_theme(platform::Appearance* appearance) {
  if (appearance == nullptr) return false;
  auto value = appearance->system_uses_light_theme();
  return value && *value != 0;
}

void paint_meter(platform::WindowManager& windows, platform::Tray& tray, WindowHandle window) {
  tray.paint(window, [&](platform::DeviceContext context) {
    const ScreenRect client = windows.client_rect(window).value_or(ScreenRect{});
    // The whole client area is filled with the key colour first. The layered window treats that
    // colour as transparent, so the taskbar shows through wherever no segment is drawn.
    if (const platform::BrushHandle key = tray.create_solid_brush(k_meter_key); key != 0) {
      (void)tray.fill_rect(context, client, key);
      (void)tray.delete_object(key);
    }
    const TaskbarMeterState* state = state_of(windows, window);
    if (state == nullptr) return;
    const std::uint32_t colour =
        meter_colour(state->values, state->light_theme ? MeterScheme::Light : MeterScheme::Dark);
    // Splits 0xRRGGBB by shifting and keeping the low byte: 0xFFB4AB gives FF, B4 and AB.
    const platform::BrushHandle brush = tray.create_solid_brush(
        platform::rgb(static_cast<std::uint8_t>(colour >> 16),
                      static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour)));
    if (brush == 0) return;
    // `e` is the number of pixels per drawing unit, taken from the width alone. `f` is half the
    // height left over at that scale, which centres the digits vertically.
    const double e = static_cast<double>(client.right - client.left) / k_meter_units_wide;
    const double f = (static_cast<double>(client.bottom - client.top) - k_meter_units_tall * e) / 2;
    const auto glyphs = meter_glyphs(state->values);
    for (std::size_t cell = 0; cell < glyphs.size(); ++cell) {
      for (std::size_t bit = 0; bit < k_meter_segments.size(); ++bit) {
        if (!meter_segment_lit(glyphs[cell], static_cast<int>(bit))) continue;
        (void)tray.fill_rect(
            context, meter_segment_rect(e, f, k_meter_cells[cell], k_meter_segments[bit]), brush);
      }
    }
    (void)tray.delete_object(brush);
  });
}

std::intptr_t meter_procedure(platform::WindowManager& windows, platform::Tray& tray,
                              WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                              std::intptr_t lparam) {
  switch (message) {
    case platform::k_wm_paint:
      paint_meter(windows, tray, window);
      return 0;
    // Reports the background as erased, because painting fills it anyway; a separate erase would
    // add flicker.
    case platform::k_wm_erasebkgnd:
      return 1;
    // A click on the meter must not take the activation away from the window the user is working
    // in.
    case platform::k_wm_mouseactivate:
      return platform::k_ma_noactivate;
    case platform::k_wm_lbuttonup:
    case platform::k_wm_rbuttonup: {
      const TaskbarMeterState* state = state_of(windows, window);
      if (state == nullptr) break;
      // The click is posted, not sent, so this procedure returns without waiting for the host to
      // handle it.
      const std::uint32_t click =
          message == platform::k_wm_lbuttonup ? k_wm_tray_toggle : k_wm_tray_menu;
      (void)windows.post_message(state->host_window, click, 0, 0);
      return 0;
    }
    // The last message a window receives. Dropping the entry here keeps a later window that reuses
    // the handle from finding old state.
    case platform::k_wm_ncdestroy:
      set_state(windows, window, nullptr);
      break;
    default:
      break;
  }
  return windows.default_window_procedure(window, message, wparam, lparam);
}

}  // namespace

std::string meter_text(const MeterValues& values) {
  switch (meter_shows(values)) {
    case MeterShows::Error:
      return "Err";
    case MeterShows::StreamOnly:
      return "nAn";
    case MeterShows::Nothing:
      return "---";
    case MeterShows::Rate:
      break;
  }
  std::string text;
  // Leading zeros stay, as in the drawn digits: 60 gives "060 FPS" and 1200 gives "999 FPS".
  for (int digit : meter_glyphs(values)) text.push_back(static_cast<char>('0' + digit));
  return text + " FPS";
}

// Works in the taskbar's client coordinates and uses the smaller of the height and DPI scales, so
// the meter fits a low taskbar. At 144 DPI and a height of 60, the scales are 1.67 and 1.5, so s
// is 1.5, the width 87 and the gap 6. A notification area starting at 1500 then gives a meter from
// 1407 to 1494.
std::optional<ScreenRect> meter_rect_in_taskbar(const ScreenRect& client,
                                                std::int32_t notification_left, std::uint32_t dpi) {
  const std::int64_t height = std::int64_t{client.bottom} - client.top;
  const double dpi_scale = static_cast<double>(std::max<std::uint32_t>(dpi, 96)) / 96.0;
  const double height_scale = static_cast<double>(height) / 36.0;
  const double s = std::isnan(height_scale) ? dpi_scale : std::min(height_scale, dpi_scale);
  // The rounded sizes are held in 64 bits so that the subtractions below cannot overflow.
  const std::int64_t w = saturating_round<std::int32_t>(58.0 * s);
  const std::int64_t g = saturating_round<std::int32_t>(4.0 * s);
  const std::int64_t x0 = notification_left;
  // Nothing is returned when the meter would run past the taskbar's left end, or when the
  // notification area starts beyond its right end.
  if (height <= 0 || w <= 0 || x0 - g - w < client.left || x0 > client.right) return std::nullopt;
  return ScreenRect{static_cast<std::int32_t>(x0 - g - w), client.top,
                    static_cast<std::int32_t>(x0 - g), client.bottom};
}

// Each edge is rounded from its exact position, not built from a rounded width, so rounding errors
// do not add up. With e = 2, f = 3 and offset 0, the upper right segment {12, 2, 2, 9} becomes
// left 24, top 7, right 28, bottom 25.
ScreenRect meter_segment_rect(double e, double f, int cell_offset, const MeterSegment& segment) {
  const double x = static_cast<double>(segment.x + cell_offset) * e;
  const double y = static_cast<double>(segment.y) * e;
  return {saturating_round<std::int32_t>(x), saturating_round<std::int32_t>(y + f),
          saturating_round<std::int32_t>(static_cast<double>(segment.width) * e + x),
          saturating_round<std::int32_t>(static_cast<double>(segment.height) * e + y + f)};
}

TaskbarMeter::TaskbarMeter(platform::Platform& platform, WindowHandle host_window)
    : platform_(platform) {
  state_.host_window = host_window;
}

// The order matters: the published handle is withdrawn first, then the window is destroyed, then
// its map entry is erased. The exchange clears the handle only if it still names this window, so
// another meter's handle survives.
TaskbarMeter::~TaskbarMeter() {
  platform::WindowManager& windows = *platform_.window_manager;
  const WindowHandle window = window_.get();
  WindowHandle shown = window;
  meter_windows(windows).meter.compare_exchange_strong(shown, 0);
  drop_window();
  set_state(windows, window, nullptr);
}

void TaskbarMeter::drop_window() {
  // A child window goes down with its taskbar. Ownership of such a dead handle is released without
  // a destroy call; a live window is destroyed by the reset.
  if (window_ && !platform_.window_manager->is_window(window_.get())) (void)window_.release();
  window_.reset();
}

// Meant to be called again whenever values or the taskbar may have changed. The early returns come
// before the values are stored, so a change that arrives while the taskbar cannot be measured
// still counts as one on the next call.
void TaskbarMeter::place(const MeterValues& values) {
  platform::WindowManager& windows = *platform_.window_manager;
  platform::Tray& tray = *platform_.tray;
  const WindowHandle taskbar = windows.find_window(k_taskbar_class);
  if (taskbar == 0) return;
  // Covers all the measuring, creating and moving below, so everything uses the taskbar's own
  // pixels.
  ThreadDpiSwitch dpi_switch(windows, taskbar);

  auto client = windows.client_rect(taskbar);
  if (!client) return;
  const WindowHandle area = windows.find_window_ex(taskbar, 0, k_notification_area_class);
  if (area == 0) return;
  auto area_rect = windows.window_rect(area);
  if (!area_rect) return;
  // The notification area's rectangle is in screen coordinates, but a child window is positioned
  // in its parent's client coordinates.
  auto area_origin = windows.screen_to_client(taskbar, {area_rect->left, area_rect->top});
  if (!area_origin) return;
  const auto rect = meter_rect_in_taskbar(*client, area_origin->x, windows.dpi_for_window(taskbar));
  if (!rect) return;

  const bool light = light_theme(platform_.appearance);
  // Must be worked out before the two assignments below overwrite the old values.
  const bool changed = state_.values != values || state_.light_theme != light;
  state_.values = values;
  state_.light_theme = light;

  const std::int32_t width = rect->right - rect->left;
  const std::int32_t height = rect->bottom - rect->top;
  // A different parent means the taskbar has been replaced, so the meter needs a new window under
  // the current one.
  if (!window_ || windows.parent_window(window_.get()) != taskbar) {
    drop_window();
    const platform::ModuleHandle module = windows.module_handle().value_or(0);
    // A second registration fails harmlessly: the class and its procedure stay.
    (void)windows.register_class({k_meter_class, 0,
                                  [&windows, &tray](WindowHandle window, std::uint32_t message,
                                                    std::uintptr_t wparam, std::intptr_t lparam) {
                                    // Captures the window manager and the tray but not this meter:
                                    // the class outlives the meter, and the state is looked up by
                                    // handle for each message.
                                    return meter_procedure(windows, tray, window, message, wparam,
                                                           lparam);
                                  },
                                  module});
    auto created = windows.create_window(
        {platform::k_ws_ex_noactivate | platform::k_ws_ex_layered | platform::k_ws_ex_toolwindow,
         k_meter_class, k_meter_title, platform::k_ws_child, rect->left, rect->top, width, height,
         taskbar, module});
    if (!created) {
      diagnostics::log_event_fmt(diagnostics::Level::Warn, "tray", "taskbar-meter-create",
                                 std::nullopt,
                                 failed_call_text("CreateWindowExW taskbar child", created.error()),
                                 "; parent=", handle_text(taskbar), " rect=", rect_text(*rect));
      return;
    }
    window_ = own_window(windows, *created);
    // Messages that arrive during creation find no state and get default handling. The entry is
    // made before the window is shown, so a paint after that has values to draw.
    set_state(windows, window_.get(), &state_);
    (void)tray.set_layered_window_attributes(window_.get(), k_meter_key, 255,
                                             platform::k_lwa_colorkey);
    // Published last, and replaces the handle of any earlier window.
    meter_windows(windows).meter.store(window_.get());
  }
  (void)windows.set_window_pos(window_.get(), platform::k_hwnd_top, rect->left, rect->top, width,
                               height, platform::k_swp_showwindow | platform::k_swp_noactivate);
  // A mere move needs no repaint request. No erase is asked for, since painting covers the
  // background itself.
  if (changed) (void)tray.invalidate_window(window_.get(), false);
}

std::optional<ScreenRect> taskbar_meter_rect(platform::WindowManager& windows) {
  const WindowHandle window = meter_windows(windows).meter.load();
  // This also rejects a handle whose window has since been destroyed, because Windows reports such
  // a window as not visible.
  if (window == 0 || !windows.is_window_visible(window)) return std::nullopt;
  ThreadDpiSwitch dpi_switch(windows, window);
  auto rect = windows.window_rect(window);
  if (!rect) return std::nullopt;
  return *rect;
}

}  // namespace zavo::win32_flyout
