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

// A segment of a digit cell, in units; bit k of a glyph pattern lights segment k (a to g).
struct MeterSegment {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
inline constexpr std::array<MeterSegment, 7> k_meter_segments{{
    {2, 0, 10, 2},   // a, top
    {12, 2, 2, 9},   // b, upper right
    {12, 13, 2, 9},  // c, lower right
    {2, 22, 10, 2},  // d, bottom
    {0, 13, 2, 9},   // e, lower left
    {0, 2, 2, 9},    // f, upper left
    {2, 11, 10, 2},  // g, middle
}};

// Glyphs: the digits 0 to 9 as themselves, then the letters and the dash.
enum class MeterGlyph : std::uint8_t { E = 10, R = 11, Dash = 12, N = 13, A = 14 };
inline constexpr std::array<std::uint8_t, 15> k_meter_glyph_patterns{
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F,  // 0–9
    0x79,                                                        // E
    0x50,                                                        // r
    0x40,                                                        // -
    0x54,                                                        // n
    0x77,                                                        // A
};

// The three glyph codes the meter shows for these values, left to right.
std::array<int, 3> meter_glyphs(const MeterValues& values);
// "Err", "nAn", "---" or the rate as three digits and " FPS".
std::string meter_text(const MeterValues& values);
// The digits' colour for the taskbar theme.
platform::ColorRef meter_color(bool light_theme, bool output_error);

// Rounds half away from zero into the signed 32-bit range; not a number gives 0.
std::int32_t round_saturating(double value);
// The meter's rectangle in taskbar client coordinates, from the taskbar's client rectangle, the
// notification area's left edge (client coordinates) and the taskbar's DPI; none when it does
// not fit.
std::optional<platform::ScreenRect> meter_rect_in_taskbar(const platform::ScreenRect& client,
                                                          std::int32_t notification_left,
                                                          std::uint32_t dpi);
// One segment's pixels: unit `e`, vertical offset `f`, the cell's x offset in units.
platform::ScreenRect meter_segment_rect(double e, double f, int cell_offset,
                                        const MeterSegment& segment);

// What the meter window paints with; owned by the tray host.
struct TaskbarMeterState {
  platform::WindowHandle host_window = 0;
  MeterValues values;
  bool light_theme = false;
};

struct TaskbarMeter {
  TaskbarMeterState state;
  platform::WindowHandle window = 0;  // 0 until the meter is first made
};

// Places the meter with these values: makes it (again) when needed, moves and shows it, and
// repaints it when the values or the theme changed.
void create_taskbar_meter(platform::Platform& platform, TaskbarMeter& meter,
                          const MeterValues& values);
// Destroys the meter window, if it is still there, and forgets the process-wide handle.
void destroy_taskbar_meter(platform::Platform& platform, TaskbarMeter& meter);
// The meter's screen rectangle while it is visible. Any thread.
std::optional<platform::ScreenRect> taskbar_meter_rect(platform::WindowManager& windows);

}  // namespace zavo::win32_flyout
