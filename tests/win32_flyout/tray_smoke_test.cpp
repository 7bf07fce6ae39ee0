// The tray host through the program's own platform, under Wine with a display: the host window,
// the notification icon and the taskbar meter are made and removed again by the real calls.
// Wine may run without a taskbar; the test then puts up a stand-in "Shell_TrayWnd" with a
// "TrayNotifyWnd" child, so the meter has somewhere to go.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/platform.h"
#include "platform/tray.h"
#include "platform/window_manager.h"
#include "win32_flyout/taskbar_meter.h"
#include "win32_flyout/tray_host.h"

namespace zavo::win32_flyout {
namespace {

using namespace std::chrono_literals;

// A plain raster in place of the toolkit's: an opaque purple square.
Result<RgbaImage, SvgRasterFailure> plain_raster(std::string_view, std::int32_t w, std::int32_t h) {
  RgbaImage image{w, h, {}};
  for (std::int32_t i = 0; i < w * h; ++i) image.rgba.insert(image.rgba.end(), {103, 80, 164, 255});
  return image;
}

struct StandInTaskbar {
  explicit StandInTaskbar(platform::WindowManager& windows) : windows(windows) {
    const platform::WindowHandle found = windows.find_window(k_taskbar_class);
    if (found != 0 && windows.find_window_ex(found, 0, k_notification_area_class) != 0) return;
    const auto module = windows.module_handle().value_or(0);
    for (const char* name : {k_taskbar_class, k_notification_area_class}) {
      (void)windows.register_class(
          {name, 0,
           [&windows](platform::WindowHandle w, std::uint32_t m, std::uintptr_t wp,
                      std::intptr_t lp) { return windows.default_window_procedure(w, m, wp, lp); },
           module});
    }
    bar =
        windows
            .create_window({platform::k_ws_ex_toolwindow | platform::k_ws_ex_topmost,
                            k_taskbar_class, "", platform::k_ws_popup, 0, 560, 800, 40, 0, module})
            .value_or(0);
    if (bar == 0) return;
    (void)windows.show_window(bar, platform::k_sw_showna);
    area = windows
               .create_window({0, k_notification_area_class, "", platform::k_ws_child, 600, 0, 200,
                               40, bar, module})
               .value_or(0);
    if (area != 0) (void)windows.show_window(area, platform::k_sw_showna);
  }
  ~StandInTaskbar() {
    if (bar != 0) (void)windows.destroy_window(bar);
  }
  platform::WindowManager& windows;
  platform::WindowHandle bar = 0;
  platform::WindowHandle area = 0;
};

void pump_for(platform::WindowManager& windows, std::chrono::milliseconds total) {
  const auto end = std::chrono::steady_clock::now() + total;
  while (std::chrono::steady_clock::now() < end) {
    while (auto message = windows.peek_message(0, 0, 0, platform::k_pm_remove)) {
      windows.dispatch_message(*message);
    }
    std::this_thread::sleep_for(20ms);
  }
}

TEST(TraySmoke, TheHostAddsAndRemovesTheIconAndTheMeter) {
  platform::Platform& platform = platform::default_platform();
  platform::WindowManager& windows = *platform.window_manager;
  StandInTaskbar taskbar(windows);
  const platform::WindowHandle bar = windows.find_window(k_taskbar_class);
  ASSERT_NE(bar, 0u);
  ASSERT_NE(windows.find_window_ex(bar, 0, k_notification_area_class), 0u)
      << "stand-in " << taskbar.bar << " found " << bar;

  std::vector<TrayAction> actions;
  auto made = create_tray_icon(
      platform, [&](TrayAction action) { actions.push_back(action); }, plain_raster);
  ASSERT_TRUE(made) << made.error();
  std::unique_ptr<TrayHost> host = std::move(*made);
  EXPECT_EQ(tray_host_window(windows), host->window());
  EXPECT_NE(host->icon(), 0u);
  ASSERT_NE(host->meter().window(), 0u);
  EXPECT_TRUE(windows.is_window(host->meter().window()));
  EXPECT_EQ(windows.parent_window(host->meter().window()), windows.find_window(k_taskbar_class));
  EXPECT_TRUE(taskbar_meter_rect(windows).has_value());

  // The host runs its timers and the meter paints; a toggle from the meter reaches the sink.
  pump_for(windows, 1200ms);
  ASSERT_TRUE(windows.post_message(host->meter().window(), platform::k_wm_lbuttonup, 0, 0));
  pump_for(windows, 200ms);
  EXPECT_EQ(actions, std::vector<TrayAction>{TrayAction::Toggle});

  const auto meter = host->meter().window();
  const auto window = host->window();
  host.reset();
  EXPECT_EQ(tray_host_window(windows), 0u);
  EXPECT_FALSE(windows.is_window(meter));
  EXPECT_FALSE(windows.is_window(window));
  EXPECT_FALSE(taskbar_meter_rect(windows).has_value());
}

}  // namespace
}  // namespace zavo::win32_flyout
