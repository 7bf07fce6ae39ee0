// The flyout's hook, press test and placement through the program's own platform, under Wine
// with a display: the low-level mouse hook installs and goes again, a press on the flyout itself
// is not outside it, and an anchor far off every monitor still leaves the flyout inside the
// nearest monitor's work area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/input.h"
#include "platform/platform.h"
#include "platform/window_manager.h"
#include "win32_flyout/flyout.h"

namespace zavo::win32_flyout {
namespace {

constexpr const char* k_class = "ZavoFlyoutSmoke";

struct OwnWindow {
  explicit OwnWindow(platform::WindowManager& windows) : windows(windows) {
    const auto module = windows.module_handle().value_or(0);
    (void)windows.register_class(
        {k_class, 0,
         [&windows](platform::WindowHandle w, std::uint32_t m, std::uintptr_t wp,
                    std::intptr_t lp) { return windows.default_window_procedure(w, m, wp, lp); },
         module});
    handle = windows
                 .create_window({platform::k_ws_ex_toolwindow, k_class, "", platform::k_ws_popup,
                                 100, 100, 384, 544, 0, module})
                 .value_or(0);
    if (handle != 0) (void)windows.show_window(handle, platform::k_sw_showna);
  }
  ~OwnWindow() {
    if (handle != 0) (void)windows.destroy_window(handle);
  }
  platform::WindowManager& windows;
  platform::WindowHandle handle = 0;
};

TEST(FlyoutSmoke, TheHookComesAndGoesAndAPressOnTheFlyoutIsNotOutside) {
  platform::Platform& platform = platform::default_platform();
  OwnWindow flyout(*platform.window_manager);
  ASSERT_NE(flyout.handle, 0u);

  auto hook = install_flyout_mouse_hook(*platform.input, [](std::int32_t, std::int32_t) {});
  ASSERT_TRUE(hook.has_value()) << platform::win32_error_text(hook.error());
  EXPECT_NE(*hook, 0u);
  remove_flyout_mouse_hook(*platform.input, *hook);

  const auto rect = platform.window_manager->window_rect(flyout.handle);
  ASSERT_TRUE(rect.has_value());
  const platform::ScreenPoint inside{rect->left + 10, rect->top + 10};
  EXPECT_FALSE(is_click_outside_flyout(*platform.window_manager, {}, flyout.handle, inside));
}

TEST(FlyoutSmoke, PlacementStaysInsideTheMonitorsWorkArea) {
  platform::Platform& platform = platform::default_platform();
  platform::WindowManager& windows = *platform.window_manager;
  OwnWindow flyout(windows);
  ASSERT_NE(flyout.handle, 0u);

  FlyoutAnchors anchors;
  anchors.meter_rect = [] {
    return std::optional<platform::ScreenRect>(platform::ScreenRect{50000, 50000, 50010, 50010});
  };
  ASSERT_TRUE(place_flyout(windows, *platform.input, anchors, {flyout.handle, 384, 544}));

  const auto placed = windows.window_rect(flyout.handle);
  ASSERT_TRUE(placed.has_value());
  const auto monitor =
      windows.monitor_from_rect({50005, 50005, 50006, 50006}, platform::k_monitor_defaulttonearest);
  const auto info = windows.monitor_info(monitor, platform::k_monitor_info_size);
  ASSERT_TRUE(info.has_value());
  // Pushed back against the work area's right edge; inside it from top to bottom.
  EXPECT_EQ(placed->left, std::max(info->work.left, info->work.right - 384));
  EXPECT_GE(placed->top, info->work.top);
  if (info->work.bottom - info->work.top >= 544) {
    EXPECT_LE(placed->top + 544, info->work.bottom);
  }
}

}  // namespace
}  // namespace zavo::win32_flyout
