// The placement primitives through the program's own platform: the real Windows calls in the
// Windows build (run under Wine with a display), the embedded machine elsewhere. A window of
// another thread is read, moved with an asynchronous request, confirmed by the wait, and the
// work area of the display it sits on is read from its monitor; it is found by the top-level
// enumeration, placed, and hidden and shown again by asynchronous show commands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "display/display_info.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/platform.h"
#include "platform/window_manager.h"
#include "window_migration/placement_anchors.h"
#include "window_migration/placement_operations.h"

namespace zavo::window_migration {
namespace {

using namespace std::chrono_literals;

// A window on a thread of its own that keeps retrieving its messages, as another program's
// window thread does.
class WindowThread {
 public:
  explicit WindowThread(platform::Platform& platform) : windows_(*platform.window_manager) {
    std::promise<platform::WindowHandle> created;
    auto handle = created.get_future();
    thread_ = std::thread([this, &created] {
      const auto module = windows_.module_handle().value_or(0);
      platform::WindowClass window_class{
          class_name_, 0,
          [this](platform::WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                 std::intptr_t lparam) {
            return windows_.default_window_procedure(window, message, wparam, lparam);
          },
          module};
      if (!windows_.register_class(window_class)) {
        created.set_value(0);
        return;
      }
      auto window = windows_.create_window(
          {0, class_name_, "placement", platform::k_ws_popup, 40, 60, 320, 200, 0, module});
      created.set_value(window.value_or(0));
      if (!window) return;
      windows_.show_window(*window, platform::k_sw_show);
      while (!stop_) {
        (void)windows_.wait_for_events_or_input({}, 10ms, platform::k_qs_allinput, 0);
        while (auto message = windows_.peek_message(0, 0, 0, platform::k_pm_remove)) {
          windows_.translate_message(*message);
          windows_.dispatch_message(*message);
        }
      }
      (void)windows_.destroy_window(*window);
      (void)windows_.unregister_class(class_name_, module);
    });
    window_ = handle.get();
  }
  ~WindowThread() {
    stop_ = true;
    thread_.join();
  }
  platform::WindowHandle window() const { return window_; }
  const std::string& class_name() const { return class_name_; }

 private:
  platform::WindowManager& windows_;
  const std::string class_name_ = "ZAVOPlacementSmoke";
  std::atomic<bool> stop_{false};
  platform::WindowHandle window_ = 0;
  std::thread thread_;
};

TEST(PlacementSmoke, AWindowIsReadMovedAndConfirmed) {
  platform::Platform& platform = platform::default_platform();
  ASSERT_NE(platform.window_manager, nullptr);
  platform::WindowManager& windows = *platform.window_manager;
  WindowThread owner(platform);
  ASSERT_NE(owner.window(), 0u);

  MigratedWindow window;
  window.hwnd = owner.window();
  window.class_name = owner.class_name();
  const auto ids = windows.window_thread_process_id(window.hwnd);
  window.thread_id = ids.thread_id;
  window.process_id = ids.process_id;
  ASSERT_TRUE(is_same_window(platform, window));

  auto outer = read_window_rect(platform, window);
  ASSERT_TRUE(outer) << outer.error();
  EXPECT_EQ(*outer, (Rect{40, 60, 360, 260}));
  auto placement = read_window_placement(platform, window);
  ASSERT_TRUE(placement) << placement.error();
  EXPECT_EQ(placement->length, 44u);

  const Rect moved{100, 120, 400, 300};
  ASSERT_TRUE(
      windows.set_window_pos(window.hwnd, 0, moved.left, moved.top, 300, 180, k_move_flags));
  EXPECT_TRUE(wait_for_outer_rect(platform, window, moved));
  EXPECT_EQ(read_window_rect(platform, window).value_or(Rect{}), moved);

  // The work area of the monitor under the window (Wine reads no display configuration).
  display::DisplayInfo under;
  under.id = "smoke";
  under.left = moved.left;
  under.top = moved.top;
  under.right = moved.right;
  under.bottom = moved.bottom;
  auto area = work_area_for(platform, under);
  ASSERT_TRUE(area) << area.error();
  EXPECT_LE(area->monitor.left, moved.left);
  EXPECT_GE(area->monitor.right, moved.right);
  EXPECT_LT(area->work.left, area->work.right);
  EXPECT_LT(area->work.top, area->work.bottom);
}

// Polls `holds` on the platform clock for up to 5 seconds: Wine on an X server without a window
// manager takes about a second to map a window shown again.
template <class Condition>
bool eventually(platform::Platform& platform, Condition holds) {
  platform::Clock& clock = *platform.clock;
  const auto deadline = clock.now() + 5000ms;
  while (!holds()) {
    if (clock.now() >= deadline) return false;
    clock.sleep(20ms);
  }
  return true;
}

TEST(PlacementSmoke, AWindowIsEnumeratedPlacedHiddenAndShown) {
  platform::Platform& platform = platform::default_platform();
  ASSERT_NE(platform.window_manager, nullptr);
  platform::WindowManager& windows = *platform.window_manager;
  WindowThread owner(platform);
  const platform::WindowHandle window = owner.window();
  ASSERT_NE(window, 0u);

  bool found = false;
  ASSERT_TRUE(windows.enumerate_windows([&](platform::WindowHandle seen) {
    found = found || seen == window;
    return true;
  }));
  EXPECT_TRUE(found);
  EXPECT_NE(windows.desktop_window(), window);
  EXPECT_NE(windows.desktop_window(), 0u);
  EXPECT_EQ(windows.window_ex_style(window) & platform::k_ws_ex_toolwindow, 0u);
  // Where the compositor answers, a window just shown is not cloaked.
  if (auto cloaked = windows.window_cloaked(window)) {
    EXPECT_EQ(*cloaked, 0u);
  }

  auto placement = windows.window_placement(window, 44);
  ASSERT_TRUE(placement);
  placement->normal_position = {200, 150, 500, 330};
  placement->show_command = platform::k_sw_shownormal;
  ASSERT_TRUE(windows.set_window_placement(window, *placement));
  EXPECT_EQ(windows.window_placement(window, 44)->normal_position, placement->normal_position);

  ASSERT_TRUE(windows.show_window_async(window, platform::k_sw_hide));
  EXPECT_TRUE(eventually(platform, [&] { return !windows.is_window_visible(window); }));
  ASSERT_TRUE(windows.show_window_async(window, platform::k_sw_show));
  EXPECT_TRUE(eventually(platform, [&] { return windows.is_window_visible(window); }));
}

}  // namespace
}  // namespace zavo::window_migration
