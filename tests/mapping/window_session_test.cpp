// A mirror session that migrates the sim machine's own windows: the target's windows spend the
// session on the virtual display and come back to where and how they were, those that open
// during the session included.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "display/enumerate.h"
#include "mapping/stop.h"
#include "platform/sim/sim_window_manager.h"
#include "support/log_capture.h"
#include "support/session_fixture.h"

namespace zavo::mapping {
namespace {

using namespace fakes;
using platform::sim::SimForeignWindow;

TEST(SessionWindows, MirrorStartMovesTheTargetsWindowsAndTheStopPutsThemBack) {
  config::testing::start_logging();
  SessionBench bench;
  bench.use_desktop_windows();
  auto& windows = sim::attach_window_manager(bench.machine);
  // A taskbar along the top: the target's workspace and screen coordinates differ.
  windows.set_work_area_insets(bench.target(0), {0, 40, 0, 0});
  SimForeignWindow plain;
  plain.normal = {100, 140, 900, 740};
  SimForeignWindow maximized;
  maximized.normal = {300, 240, 1100, 840};
  maximized.maximized = true;
  maximized.placement_flags = 2;  // restores to maximized
  const auto plain_window = windows.add_foreign_window(plain);
  const auto maximized_window = windows.add_foreign_window(maximized);
  SimForeignWindow elsewhere;  // on the other display: stays there
  elsewhere.normal = {2700, 100, 3300, 500};
  windows.add_foreign_window(elsewhere);
  const auto before = sim::take_snapshot(bench.machine);

  auto started = bench.start({mirror_group(1, bench.target(0))});
  ASSERT_TRUE(started) << started.error().display();
  auto displays = display::enumerate_displays(bench.machine.platform(), false);
  ASSERT_TRUE(displays);
  const display::DisplayInfo* source = nullptr;
  for (const auto& display : *displays) {
    if (display.id == started->groups[0].ready.source) source = &display;
  }
  ASSERT_NE(source, nullptr);
  const platform::ScreenRect source_rect{source->left, source->top, source->right, source->bottom};
  const platform::MonitorHandle source_monitor =
      windows.monitor_from_rect(source_rect, platform::k_monitor_defaulttonull);
  EXPECT_EQ(windows.monitor_from_window(plain_window, 0), source_monitor);
  EXPECT_EQ(windows.monitor_from_window(maximized_window, 0), source_monitor);
  EXPECT_TRUE(windows.foreign_window(maximized_window)->window.maximized);
  EXPECT_EQ(windows.foreign_window(plain_window)->outer.left - source->left, 100);

  ASSERT_TRUE(stop_mapping(*started));
  EXPECT_EQ(sim::take_snapshot(bench.machine), before)
      << sim::take_snapshot(bench.machine).describe();
}

TEST(SessionWindows, WindowOpenedOnTheTargetDuringTheRunIsFollowedAndReturned) {
  config::testing::start_logging();
  SessionBench bench;
  bench.use_scanned_desktop_windows();
  auto& windows = sim::attach_window_manager(bench.machine);
  auto started = bench.start({mirror_group(1, bench.target(0))});
  ASSERT_TRUE(started) << started.error().display();
  const auto virtual_monitor = [&] {
    auto displays = display::enumerate_displays(bench.machine.platform(), false);
    for (const auto& display : displays.value_or(std::vector<display::DisplayInfo>{})) {
      if (display.id != started->groups[0].ready.source) continue;
      return windows.monitor_from_rect({display.left, display.top, display.right, display.bottom},
                                       platform::k_monitor_defaulttonull);
    }
    return platform::MonitorHandle{0};
  }();
  ASSERT_NE(virtual_monitor, 0u);

  SimForeignWindow late;
  late.normal = {100, 140, 900, 740};
  const auto window = windows.add_foreign_window(late);
  // The scanner runs on its own thread; give it a few real seconds at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (windows.monitor_from_window(window, 0) != virtual_monitor &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(windows.monitor_from_window(window, 0), virtual_monitor);

  ASSERT_TRUE(stop_mapping(*started));
  EXPECT_EQ(windows.foreign_window(window)->outer, late.normal);
}

}  // namespace
}  // namespace zavo::mapping
