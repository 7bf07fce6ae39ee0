#pragma once
// The frame-rate meter inside the taskbar: a colour-keyed layered child of "Shell_TrayWnd" just
// left of the notification area, three seven-segment digits (or "Err", "nAn", "---") in the
// taskbar theme's colours. Clicks go to the tray host window as its toggle and menu messages.
//
// Everything here but `taskbar_meter_rect` runs on the UI thread that owns the tray host.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/screen_geometry.h"
#include "platform/tray.h"
#include "platform/window_manager.h"
#include "win32_flyout/meter_glyphs.h"
#include "win32_flyout/owned_handles.h"
#include "win32_flyout/tray_status.h"

namespace zavo::win32_flyout {

inline constexpr const char* k_meter_class = "ZavoTaskbarMeter";
inline constexpr const char* k_meter_title = "ZAVO frame rate";
inline constexpr const char* k_taskbar_class = "Shell_TrayWnd";
inline constexpr const char* k_notification_area_class = "TrayNotifyWnd";
// Every pixel painted in this colour is transparent.
inline constexpr platform::ColorRef k_meter_key = platform::rgb(1, 0, 1);

// The drawing grid: 58 × 24 units, three digit cells of 14 × 24 at these offsets.
inline constexpr int k_meter_units_wide = 58;
inline constexpr int k_meter_units_tall = 24;
inline constexpr std::array<int, 3> k_meter_cells{4, 22, 40};

// The digits' glyphs, segments and colours are the meter's drawing (meter_glyphs.h).

// "Err", "nAn", "---" or the rate as three digits and " FPS".
std::string meter_text(const MeterValues& values);

// The meter's rectangle in taskbar client coordinates, from the taskbar's client rectangle, the
// notification area's left edge (client coordinates) and the taskbar's DPI; none when it does
// not fit.
std::optional<platform::ScreenRect> meter_rect_in_taskbar(const platform::ScreenRect& client,
                                                          std::int32_t notification_left,
                                                          std::uint32_t dpi);
// One segment's pixels: unit `e`, vertical offset `f`, the cell's x offset in units.
platform::ScreenRect meter_segment_rect(double e, double f, int cell_offset,
                                        const MeterSegment& segment);

// What the meter window paints with, and where its clicks go.
struct TaskbarMeterState {
  platform::WindowHandle host_window = 0;
  MeterValues values;
  bool light_theme = false;
};

// The meter of one tray host, which owns it. Its window is made at the first placement that fits
// and made again in a new taskbar; its destruction destroys the window, if it is still there,
// and forgets it as its window manager's meter. Not movable: its window's procedure finds it by
// address.
class TaskbarMeter {
 public:
  // Clicks on the meter are posted to `host_window`.
  TaskbarMeter(platform::Platform& platform, platform::WindowHandle host_window);
  ~TaskbarMeter();
  TaskbarMeter(const TaskbarMeter&) = delete;
  TaskbarMeter& operator=(const TaskbarMeter&) = delete;

  // Places the meter with these values: makes it (again) when needed, moves and shows it, and
  // repaints it when the values or the theme changed. Without a taskbar to place it in, or
  // without room there, nothing changes.
  void place(const MeterValues& values);

  // 0 until the meter is first made, and after a failed creation.
  platform::WindowHandle window() const { return window_.get(); }
  // The values of the last placement that fitted.
  const MeterValues& values() const { return state_.values; }

 private:
  // Destroys the window if it is still there; a handle whose window went with its taskbar is
  // only dropped.
  void drop_window();

  platform::Platform& platform_;
  TaskbarMeterState state_;
  OwnedWindow window_;
};

// The meter's screen rectangle while it is visible. Any thread.
std::optional<platform::ScreenRect> taskbar_meter_rect(platform::WindowManager& windows);

}  // namespace zavo::win32_flyout
