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
  // With the 40 inset at the top, code that mixes the two coordinate systems puts a window 40 off
  // in y, and the final snapshot comparison fails.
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
  // The second display begins at x = 2560, so a left edge of 2700 is 140 inside it. No handle is
  // kept, since the snapshot covers this window too.
  elsewhere.normal = {2700, 100, 3300, 500};
  windows.add_foreign_window(elsewhere);
  // Has to be taken after the last window is added and before the start moves any of them.
  const auto before = sim::take_snapshot(bench.machine);

  auto started = bench.start({mirror_group(1, bench.target(0))});
  ASSERT_TRUE(started) << started.error().display();
  auto displays = display::enumerate_displays(bench.machine.platform(), false);
  ASSERT_TRUE(displays);
  const display::DisplayInfo* source = nullptr;
  for (const auto& display : *displays) {
    // The session reports the id of its virtual display. The pointer goes into the displays list,
    // which must stay alive and unchanged while source is used.
    if (display.id == started->groups[0].ready.source) source = &display;
  }
  ASSERT_NE(source, nullptr);
  const platform::ScreenRect source_rect{source->left, source->top, source->right, source->bottom};
  const platform::MonitorHandle source_monitor =
      windows.monitor_from_rect(source_rect, platform::k_monitor_defaulttonull);
  EXPECT_EQ(windows.monitor_from_window(plain_window, 0), source_monitor);
  EXPECT_EQ(windows.monitor_from_window(maximized_window, 0), source_monitor);
  EXPECT_TRUE(windows.foreign_window(maximized_window)->window.maximized);
  // The window stood 100 from the left edge of its target at x = 0 and now stands 100 from the
  // left edge of the virtual display, so its offset within the display is kept.
  EXPECT_EQ(windows.foreign_window(plain_window)->outer.left - source->left, 100);

  ASSERT_TRUE(stop_mapping(*started));
  // Comparing whole snapshots also catches side effects on the window that should have stayed
  // where it was.
  EXPECT_EQ(sim::take_snapshot(bench.machine), before)
      << sim::take_snapshot(bench.machine).describe();
}

TEST(SessionWindows, WindowOpenedOnTheTargetDuringTheRunIsFollowedAndReturned) {
  config::testing::start_logging();
  SessionBench bench;
  // Selects the variant with a scanner; windows opened after the start are noticed by it and not
  // by the start itself.
  bench.use_scanned_desktop_windows();
  auto& windows = sim::attach_window_manager(bench.machine);
  auto started = bench.start({mirror_group(1, bench.target(0))});
  ASSERT_TRUE(started) << started.error().display();
  // Yields 0 when the displays can't be listed or the session's source isn't among them. The
  // ASSERT below rejects that, so the wait loop has a real monitor to compare with.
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
  // Means something only because the window was first seen on the virtual display. A window that
  // never moved would pass this comparison as well.
  EXPECT_EQ(windows.foreign_window(window)->outer, late.normal);
}

// Scripted answer for a window that doesn't react to being moved; assigning an empty response
// later brings back the default behaviour.
sim::SimMoveResponse ignoring() {
  sim::SimMoveResponse response;
  response.kind = sim::SimMoveResponse::Kind::Ignore;
  return response;
}

// Whether every window of another process stands on a monitor that is there.
bool every_window_on_a_display(sim::SimWindowManager& windows) {
  for (const auto& window : windows.foreign_windows()) {
    // The default-to-null flag matters: a nearest-monitor lookup would find a display even for a
    // window standing outside all of them.
    if (windows.monitor_from_window(window.handle, platform::k_monitor_defaulttonull) == 0) {
      return false;
    }
  }
  return true;
}

TEST(SessionWindows, WindowTheRollbackCouldNotBringBackIsPutBackAfterTheDeviceIsGone) {
  config::testing::start_logging();
  SessionBench bench;
  bench.use_desktop_windows();
  auto& windows = sim::attach_window_manager(bench.machine);
  SimForeignWindow plain;
  plain.normal = {100, 140, 900, 740};
  const auto busy = windows.add_foreign_window(plain);
  SimForeignWindow stuck = plain;  // never reaches the virtual display: the start fails
  stuck.normal = {1000, 140, 1800, 740};
  stuck.moves.kind = sim::SimMoveResponse::Kind::Ignore;
  windows.add_foreign_window(stuck);
  // The first window stops answering once it is on the virtual display, until the device is gone.
  auto armed = std::make_shared<std::atomic<int>>(0);
  bench.machine.clock().on_advance([&, armed] {
    // Comparing outer with normal works because this test sets no work area insets.
    if (*armed == 0 && windows.foreign_window(busy)->outer != plain.normal) {
      *armed = 1;
      windows.set_move_response(busy, ignoring());
    } else if (*armed == 1 && !bench.displays.device_exists()) {
      *armed = 2;
      windows.set_move_response(busy, {});
    }
  });

  auto started = bench.start({mirror_group(1, bench.target(0))});
  *armed = 3;
  ASSERT_FALSE(started);
  // The error still reports the incomplete rollback, although the checks below find the window
  // back in its place once the device is gone.
  EXPECT_NE(started.error().display().find("rollback was incomplete"), std::string::npos)
      << started.error().display();
  EXPECT_FALSE(bench.displays.device_exists());
  EXPECT_EQ(windows.foreign_window(busy)->outer, plain.normal);
  EXPECT_TRUE(every_window_on_a_display(windows));
}

TEST(SessionWindows, WindowsOfAnUnpluggedPrimaryTargetEndOnADisplayThatIsThere) {
  struct Case {
    std::string name;
    bool laid_out_again;  // Windows makes the other display primary, at the origin
  };
  for (const Case& c : {Case{"laid out again", true}, Case{"left where it was", false}}) {
    SCOPED_TRACE(c.name);
    // Each case needs its own bench, because the unplugged display doesn't come back.
    config::testing::start_logging();
    SessionBench bench;
    bench.use_desktop_windows();
    auto& windows = sim::attach_window_manager(bench.machine);
    SimForeignWindow plain;
    plain.normal = {100, 140, 900, 740};
    SimForeignWindow maximized;
    maximized.normal = {300, 240, 1100, 840};
    maximized.maximized = true;
    windows.add_foreign_window(plain);
    windows.add_foreign_window(maximized);
    auto started = bench.start({mirror_group(1, bench.target(0))});
    ASSERT_TRUE(started) << started.error().display();

    // Removing output 0 moves the remaining display down to index 0, so the next line changes the
    // former second display.
    bench.displays.remove_output(0);
    if (c.laid_out_again) bench.displays.output(0).position = {0, 0};
    (void)stop_mapping(*started);
    // The stop's result is ignored because its target is gone; what counts is where the windows
    // end up. With the display left at x = 2560, putting the first window back at 100 to 900 would
    // leave it on no monitor.
    EXPECT_TRUE(every_window_on_a_display(windows));
    auto displays = display::enumerate_displays(bench.machine.platform(), false);
    ASSERT_TRUE(displays);
    // Exactly one display means that the virtual one is gone as well.
    ASSERT_EQ(displays->size(), 1u);
    // The stop must not move the remaining display: it stays at 0 if it was laid out again,
    // otherwise at 2560.
    EXPECT_EQ(displays->front().left, c.laid_out_again ? 0 : 2560);
  }
}

}  // namespace
}  // namespace zavo::mapping
