// The screenshot release with two mirror windows on their own renderer threads, on virtual time:
// the key lets the cursor go, each window's 50 ms tick watches for the capture tool, and the
// cursor (or the capture) comes back once the tool is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "input/input_mapper.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_environment.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_window_manager.h"
#include "renderer/mirror_host.h"
#include "renderer/stand_in_mirror.h"
#include "support/display_at.h"
#include "support/eventually.h"
#include "support/geometry_print.h"
#include "support/input_hook_fixture.h"

namespace zavo::input {
namespace {

using zavo::testing::eventually;

using namespace std::chrono_literals;
using platform::sim::PhysicalKey;
using platform::sim::PhysicalMouse;
using zavo::fixtures::display_at;

// The desk, two targets beside and below it, and the two virtual displays they show, side by
// side: the second's desktop starts where the first's ends.
constexpr Rect k_desk = fakes::k_hook_desk;
constexpr Rect k_target_one = fakes::k_hook_target_one;
constexpr Rect k_target_two = fakes::k_hook_target_two;
constexpr Rect k_source_one = fakes::k_hook_source_one;
constexpr Rect k_source_two = fakes::k_hook_source_two;
constexpr Rect k_allowed_bounds{0, 0, 7040, 1440};

constexpr std::uint32_t k_snipping = 5100;
constexpr std::int16_t k_down = -32768;

class ScreenshotReleaseTest : public ::testing::Test {
 protected:
  ScreenshotReleaseTest() {
    fakes::add_physical_displays(displays,
                                 {k_desk, k_target_one, k_target_two, k_source_one, k_source_two});
    machine.clock().set_auto_advance(false);
    windows.set_process_image(k_snipping, u"C:\\Windows\\System32\\SnippingTool.exe");
  }
  ~ScreenshotReleaseTest() override {
    for (auto& handle : renderers) (void)drive([&] { return handle->stop(); });
  }

  // Runs `call` on another thread, moving the clock on until it returns.
  template <class Call>
  auto drive(Call call) -> decltype(call()) {
    auto result = std::async(std::launch::async, std::move(call));
    while (result.wait_for(1ms) != std::future_status::ready) machine.advance(10ms);
    return result.get();
  }
  // Lets `span` of virtual time pass in 10 ms steps, each one handled by every thread.
  void run_for(platform::Duration span) {
    for (platform::Duration passed{}; passed < span; passed += 10ms) {
      machine.advance(10ms);
      settle();
    }
  }
  void settle() {
    ASSERT_TRUE(windows.settle());
    ASSERT_TRUE(input.settle());
  }
  // Lets virtual time pass until `done()`, for at most `limit`.
  template <class Done>
  bool run_until(Done done, platform::Duration limit) {
    for (platform::Duration passed{}; passed < limit; passed += 10ms) {
      if (done()) return true;
      machine.advance(10ms);
      settle();
    }
    return done();
  }

  platform::InputWindow start(const Rect& target, const Rect& source) {
    auto handle = drive([&] {
      return host.start_for_session(display_at(target), display_at(source), {}, {}, cancel);
    });
    EXPECT_TRUE(handle) << handle.error().message;
    if (!handle) return 0;
    renderers.push_back(std::move(*handle));
    for (const auto& entry : boundary([](CursorBoundaryState& state) { return state.mirrors; }))
      if (entry.target == target) return entry.window;
    ADD_FAILURE() << "no mirror entry";
    return 0;
  }

  template <class Read>
  auto boundary(Read read) -> decltype(read(std::declval<CursorBoundaryState&>())) {
    std::lock_guard<std::mutex> held(mapper.boundary().lock);
    return read(mapper.boundary().state);
  }
  std::uint64_t depth() {
    return boundary([](CursorBoundaryState& state) { return state.pause_depth; });
  }
  platform::InputWindow owner() { return mapper.boundary().capture_owner.load(); }
  std::string warnings() { return machine.main_process().environment().standard_error(); }

  void press(std::uint32_t key) {
    input.key(PhysicalKey{platform::k_wm_key_down, key, std::nullopt});
    settle();
  }
  void win_shift_s() {
    input.set_key_state(platform::k_vk_win_left, k_down);
    input.set_key_state(platform::k_vk_shift_right, k_down);
    press(platform::k_vk_s);
    input.set_key_state(platform::k_vk_win_left, 0);
    input.set_key_state(platform::k_vk_shift_right, 0);
  }
  void post(platform::InputWindow window, std::uint32_t message, std::intptr_t lparam = 0) {
    ASSERT_TRUE(windows.post_message(window, message, 0, lparam));
    settle();
  }
  void click(platform::InputWindow window, std::int16_t x, std::int16_t y) {
    const auto before = mapper.boundary().capture_generation.load();
    ASSERT_TRUE(
        windows.post_message(window, platform::k_wm_lbutton_down, 0,
                             static_cast<std::intptr_t>(
                                 (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                                 static_cast<std::uint16_t>(x))));
    ASSERT_TRUE(eventually([&] { return mapper.boundary().capture_generation.load() != before; }));
    settle();
  }
  void move(Point to, std::optional<platform::sim::RawMouseRecord> raw = std::nullopt) {
    PhysicalMouse event;
    event.point = to;
    event.raw = raw;
    input.mouse(event);
    settle();
  }
  platform::WindowHandle show_overlay() {
    platform::sim::SimForeignWindow overlay;
    overlay.class_name = u"SnipOverlayRootWindow";
    overlay.process_id = k_snipping;
    overlay.normal = {0, 0, 7040, 2520};
    return windows.add_foreign_window(overlay);
  }

  platform::sim::Machine machine;
  platform::sim::DisplayModel& displays = platform::sim::attach_displays(machine);
  platform::sim::SimWindowManager& windows = platform::sim::attach_window_manager(machine);
  platform::sim::SimInput& input = platform::sim::attach_input(machine);
  InputMapper mapper{machine.platform()};
  renderer::MirrorRendererHost host{renderer::RendererServices{
      &machine.platform(), &mapper,
      renderer::stand_in_render_mirror(machine.clock(), {0s, 0, std::nullopt, {}})}};
  virtual_display::StartupCancel cancel;
  std::vector<std::shared_ptr<renderer::RendererHandle>> renderers;
};

TEST_F(ScreenshotReleaseTest, PrintScreenOnAnOrdinaryDisplayGivesUpAfterFiveSeconds) {
  start(k_target_one, k_source_one);
  start(k_target_two, k_source_two);
  input.set_cursor({1000, 700});
  ASSERT_EQ(input.clip(), k_allowed_bounds);

  press(platform::k_vk_snapshot);
  ASSERT_TRUE(eventually([&] { return depth() == 2; }));
  // One release per window; the cursor may go anywhere on its screen as shown.
  EXPECT_EQ(input.clip(), k_desk);
  EXPECT_EQ(input.cursor(), (Point{1000, 700}));

  run_for(4900ms);
  EXPECT_EQ(depth(), 2u);
  run_for(300ms);
  EXPECT_TRUE(run_until([&] { return depth() == 0; }, 1s));
  EXPECT_EQ(input.cursor(), (Point{1000, 700}));
  EXPECT_EQ(input.clip(), k_allowed_bounds);
  EXPECT_EQ(warnings(), "");
}

TEST_F(ScreenshotReleaseTest, TheCaptureComesBack100MsAfterTheToolWent) {
  const auto one = start(k_target_one, k_source_one);
  start(k_target_two, k_source_two);
  click(one, 100, 200);
  ASSERT_EQ(owner(), one);
  const Point on_source{4480 + 66, 133};
  ASSERT_EQ(input.cursor(), on_source);

  win_shift_s();
  ASSERT_TRUE(eventually([&] { return depth() == 2; }));
  // Off the virtual display, onto the target under the virtual cursor.
  EXPECT_EQ(owner(), 0u);
  EXPECT_EQ(input.cursor(), (Point{2560 + 100, 200}));
  EXPECT_EQ(input.clip(), k_target_one);

  const auto overlay = show_overlay();
  run_for(300ms);
  windows.vanish(overlay);
  run_for(60ms);
  EXPECT_EQ(depth(), 2u);
  EXPECT_EQ(owner(), 0u);
  run_for(100ms);
  // The other window's release ends at its next tick, without a return of its own.
  ASSERT_TRUE(run_until([&] { return depth() == 0; }, 1s));
  EXPECT_EQ(owner(), one);
  EXPECT_EQ(input.cursor(), on_source);
  EXPECT_EQ(input.clip(), k_source_one);

  // Active without a click: raw motion drives the virtual cursor again.
  run_for(10ms);
  move(input.cursor(), platform::sim::RawMouseRecord{300, 0});
  ASSERT_TRUE(eventually([&] { return input.cursor().x > on_source.x; }));
  EXPECT_EQ(warnings(), "");
}

TEST_F(ScreenshotReleaseTest, SWithoutBothAWindowsKeyAndShiftIsNoScreenshotKey) {
  start(k_target_one, k_source_one);
  for (const std::uint32_t held : {platform::k_vk_shift_left, platform::k_vk_win_right}) {
    SCOPED_TRACE(held);
    input.set_key_state(held, k_down);
    press(platform::k_vk_s);
    input.set_key_state(held, 0);
    run_for(50ms);
    EXPECT_EQ(depth(), 0u);
  }
  press(platform::k_vk_s);
  run_for(50ms);
  EXPECT_EQ(depth(), 0u);
}

TEST_F(ScreenshotReleaseTest, ASecondPrintScreenRestartsTheWaitWithoutAnotherPause) {
  start(k_target_one, k_source_one);
  start(k_target_two, k_source_two);
  input.set_cursor({1000, 700});
  press(platform::k_vk_snapshot);
  ASSERT_TRUE(eventually([&] { return depth() == 2; }));
  run_for(3000ms);
  press(platform::k_vk_snapshot);
  run_for(50ms);
  EXPECT_EQ(depth(), 2u);
  run_for(3000ms);
  EXPECT_EQ(depth(), 2u);
  run_for(2300ms);
  EXPECT_TRUE(run_until([&] { return depth() == 0; }, 1s));
}

TEST_F(ScreenshotReleaseTest, AToolHiddenBrieflyOrAHeldButtonHoldsTheReturnBack) {
  const auto one = start(k_target_one, k_source_one);
  click(one, 100, 200);
  win_shift_s();
  ASSERT_TRUE(eventually([&] { return depth() == 1; }));
  const auto overlay = show_overlay();
  run_for(200ms);
  windows.show_window_async(overlay, platform::k_sw_hide);
  run_for(80ms);
  windows.show_window_async(overlay, platform::k_sw_show);
  run_for(300ms);
  EXPECT_EQ(depth(), 1u);
  EXPECT_EQ(owner(), 0u);

  // A drag in the tool: the return waits until every button is up.
  input.set_key_state(platform::k_vk_xbutton2, k_down);
  windows.vanish(overlay);
  run_for(400ms);
  EXPECT_EQ(depth(), 1u);
  EXPECT_TRUE(contains(k_target_one, input.cursor()));
  input.set_key_state(platform::k_vk_xbutton2, 0);
  run_for(60ms);
  EXPECT_TRUE(run_until([&] { return owner() == one; }, 1s));
  EXPECT_EQ(depth(), 0u);
}

TEST_F(ScreenshotReleaseTest, ACursorLeftOnATargetGoesBackToItsVirtualDisplay) {
  start(k_target_one, k_source_one);
  start(k_target_two, k_source_two);
  input.set_cursor({5000, 300});
  press(platform::k_vk_snapshot);
  ASSERT_TRUE(eventually([&] { return depth() == 2; }));
  // On the target, where the virtual display shows that point.
  EXPECT_TRUE(contains(k_target_one, input.cursor())) << ::testing::PrintToString(input.cursor());
  EXPECT_EQ(input.clip(), k_target_one);

  run_for(5200ms);
  ASSERT_TRUE(run_until([&] { return depth() == 0; }, 1s));
  const Point back = input.cursor();
  EXPECT_NEAR(back.x, 5000, 1);
  EXPECT_NEAR(back.y, 300, 1);
  EXPECT_EQ(input.clip(), k_allowed_bounds);
  EXPECT_EQ(warnings(), "");
}

TEST_F(ScreenshotReleaseTest, NavigationCrossesIntoTheNeighbouringScreenAsShown) {
  start(k_target_one, k_source_one);
  start(k_target_two, k_source_two);
  input.set_cursor({5000, 300});
  press(platform::k_vk_snapshot);
  ASSERT_TRUE(eventually([&] { return depth() == 2; }));
  run_for(10ms);

  // Past the right edge of the first virtual display as shown: into the second, as shown.
  move({4490, 450});
  EXPECT_TRUE(contains(k_target_two, input.cursor())) << ::testing::PrintToString(input.cursor());
  EXPECT_EQ(input.clip(), k_target_two);

  // Held against the left edge, where the clipped cursor cannot move: raw motion carries it.
  run_for(10ms);
  input.set_cursor({0, 1890});
  move({0, 1890}, platform::sim::RawMouseRecord{-5, 0});
  ASSERT_TRUE(eventually([&] { return contains(k_target_one, input.cursor()); }))
      << ::testing::PrintToString(input.cursor());
  EXPECT_EQ(input.clip(), k_target_one);
  EXPECT_EQ(warnings(), "");
}

TEST_F(ScreenshotReleaseTest, NoCaptureBeginsWhilePausedOrWhileAnotherWindowRestores) {
  const auto one = start(k_target_one, k_source_one);
  const auto two = start(k_target_two, k_source_two);
  input.set_cursor({1000, 700});
  press(platform::k_vk_snapshot);
  ASSERT_TRUE(eventually([&] { return depth() == 2; }));
  post(one, platform::k_wm_lbutton_down);
  post(two, platform::k_wm_lbutton_down);
  EXPECT_EQ(owner(), 0u);
  EXPECT_EQ(mapper.boundary().capture_generation.load(), 0u);
  EXPECT_EQ(warnings(), "");
  run_for(5200ms);
  ASSERT_TRUE(run_until([&] { return depth() == 0; }, 1s));

  boundary([&](CursorBoundaryState& state) { state.restoring = one; });
  post(two, platform::k_wm_lbutton_down);
  EXPECT_EQ(owner(), 0u);
  EXPECT_EQ(warnings(),
            "warning: input capture failed: mouse capture is busy restoring the screenshot "
            "cursor\n");
  boundary([&](CursorBoundaryState& state) { state.restoring.reset(); });
}

TEST_F(ScreenshotReleaseTest, AFailedInputTimerStartsNoRelease) {
  start(k_target_one, k_source_one);
  const auto confined = input.clip();
  machine.faults().fail(platform::sim::k_fault_set_timer, 1, 8);
  press(platform::k_vk_snapshot);
  run_for(50ms);
  EXPECT_EQ(depth(), 0u);
  EXPECT_TRUE(warnings().starts_with("warning: screenshot recovery timer failed: ")) << warnings();
  EXPECT_EQ(input.clip(), confined);
}

TEST_F(ScreenshotReleaseTest, MovesFromBeforeAJumpAreStaleForOneSecond) {
  start(k_target_one, k_source_one);
  input.set_cursor({1000, 700});
  const std::uint64_t jump = input.tick_count();
  mapper.boundary().cursor_jump_tick.store(jump + 1);
  run_for(1000ms);
  PhysicalMouse stale;
  stale.point = {1100, 700};
  stale.time = static_cast<std::uint32_t>(jump);
  input.mouse(stale);
  settle();
  EXPECT_EQ(input.cursor(), (Point{1000, 700}));
  machine.advance(1ms);
  input.mouse(stale);
  settle();
  EXPECT_EQ(input.cursor(), (Point{1100, 700}));
}

TEST_F(ScreenshotReleaseTest, AFailedDisplayReadAtARefreshLiftsTheBoundarySilently) {
  const auto one = start(k_target_one, k_source_one);
  const auto confined = input.clip();
  ASSERT_NE(confined, std::nullopt);
  machine.faults().fail_from(platform::sim::k_display_config_query, 1, 31);
  // The refresh runs on the mirror window's thread, which pauses on the clock between its reads
  // and so is not back in its wait: wait for what it does rather than for the thread.
  ASSERT_TRUE(windows.post_message(one, platform::k_wm_displaychange, 0, 0));
  EXPECT_TRUE(eventually([&] {
    return boundary([](CursorBoundaryState& state) { return state.allowed == nullptr; });
  }));
  EXPECT_TRUE(eventually([&] { return input.clip() == std::nullopt; }));
  EXPECT_EQ(warnings(), "");
  machine.faults().clear();
  ASSERT_TRUE(windows.post_message(one, platform::k_wm_displaychange, 0, 0));
  // Time moves on until the paused refresh and the one behind it have read the displays.
  EXPECT_TRUE(eventually([&] {
    machine.advance(10ms);
    return input.clip() == confined;
  }));
}

}  // namespace
}  // namespace zavo::input
