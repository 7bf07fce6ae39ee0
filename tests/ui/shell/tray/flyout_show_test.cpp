// Showing the flyout: the order of its window operations, the launch intro's steps by generation,
// the placement refresh and the dismissal of a press outside, over a toolkit window that stands
// on a simulated machine's window (a 1920 x 1080 primary with its default bottom taskbar).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_window_manager.h"
#include "support/log_capture.h"
#include "ui/shell/core/presenter_state.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/fake_ui_toolkit.h"
#include "ui/shell/tray/flyout_show.h"

namespace zavo::ui::shell {
namespace {

namespace sim = platform::sim;
using std::chrono::milliseconds;

using test::SimUiWindow;

// Fixture that runs show_flyout against a simulated machine with a hand-driven loop, so nothing
// happens until a test advances time or runs a turn. Window calls, foreground requests, log
// records and intro steps are collected here for the assertions.
class FlyoutShow : public ::testing::Test {
 protected:
  void SetUp() override {
    config::testing::start_logging();
    // Log records outlive a single test, so logged() reads from this mark on; without it, exact
    // comparisons could pick up messages of an earlier test.
    mark = config::testing::mark_logged();
    sim::PhysicalDisplayDescription primary;
    primary.name = "Primary";
    displays.add_physical(primary);
    auto made = test::make_sim_flyout(windows);
    ASSERT_TRUE(made.has_value());
    handle = *made;
    ui_window = std::make_shared<SimUiWindow>(windows, handle);
    context.windows = &windows;
    context.input = &input;
    context.loop = loop;
    // The context gets a weak reference while the fixture keeps the owning one, which lets a test
    // release the window by resetting model while work is still queued.
    context.model = WeakWindow(model);
    context.window = ui_window;
    // Records each handle and reports success; that result is what the activation log shows as
    // foreground=true.
    context.set_foreground_window = [this](platform::WindowHandle window) {
      foreground.push_back(window);
      return true;
    };
    // y = 1060 lies in the taskbar band from 1040 to 1080, and x = 1000 is the centre the flyout
    // is placed around.
    input.set_cursor({1000, 1060});
  }

  // A failed query gives an empty rectangle, so it appears as a failed comparison instead of a
  // dereference of nothing.
  platform::ScreenRect rect() {
    return windows.window_rect(handle).value_or(platform::ScreenRect{});
  }
  std::vector<std::string> logged(std::string_view stage) {
    std::vector<std::string> out;
    for (const auto& record : config::testing::logged("ui", stage, mark))
      out.push_back(record.message);
    return out;
  }
  // Runs the loop to `at` after the start of the test, turn by turn, recording each intro step
  // the window shows.
  void run_until(milliseconds at) {
    // The target is absolute, counted from the start of the test, so a time already reached does
    // nothing. One-millisecond turns keep steps apart; a single large advance would run several in
    // one turn and only the last would be seen. Time advanced directly on the loop is not counted
    // in now.
    while (now < at) {
      loop->advance(milliseconds(1));
      now += milliseconds(1);
      loop->run_turn();
      if (steps.empty() || steps.back() != model->launch_intro_step())
        steps.push_back(model->launch_intro_step());
    }
  }

  // Declared first because the references below are attached to it while the members initialise;
  // it is also destroyed after them.
  sim::Machine machine;
  sim::DisplayModel& displays = sim::attach_displays(machine);
  sim::SimWindowManager& windows = sim::attach_window_manager(machine);
  sim::SimInput& input = sim::attach_input(machine);
  std::shared_ptr<test::FakeUiLoop> loop = std::make_shared<test::FakeUiLoop>();
  std::shared_ptr<QuickAccessWindowModel> model = std::make_shared<QuickAccessWindowModel>();
  platform::WindowHandle handle = 0;
  std::shared_ptr<SimUiWindow> ui_window;
  FlyoutContext context;
  std::vector<platform::WindowHandle> foreground;
  std::vector<std::int32_t> steps;
  milliseconds now{0};
  std::string mark;
};

// Step i is due at 420 + 122.5 × i ms: i = 1 gives 542.5, rounded to 543, i = 2 gives 665 exactly,
// and i = 16 gives 2380.
TEST(FlyoutIntro, StepsFireEvery122AndAHalfMillisecondsRoundedHalfUp) {
  const auto delays = launch_intro_step_delays();
  const std::vector<std::int64_t> expected = {420,  543,  665,  788,  910,  1033, 1155, 1278, 1400,
                                              1523, 1645, 1768, 1890, 2013, 2135, 2258, 2380};
  std::vector<std::int64_t> seen;
  for (auto delay : delays) seen.push_back(delay.count());
  EXPECT_EQ(seen, expected);
}

TEST_F(FlyoutShow, AShowPlacesRendersShowsActivatesAndRedrawsBesideTheCursor) {
  // The last argument asks for the launch intro; with false, the placement refresh is the one task
  // left on the loop, as the turn count of 1 below confirms.
  show_flyout(*model, context, false);
  EXPECT_EQ(ui_window->calls, (std::vector<std::string>{"grab", "show", "redraw"}));
  EXPECT_TRUE(windows.is_window_visible(handle));
  // The default taskbar leaves the work area's bottom at 1040.
  EXPECT_EQ(rect(), (platform::ScreenRect{808, 488, 1192, 1032}));
  EXPECT_EQ(foreground, (std::vector<platform::WindowHandle>{handle}));
  EXPECT_EQ(logged("flyout-activate"),
            (std::vector<std::string>{"attempt=immediate foreground=true"}));
  EXPECT_EQ(model->lan_endpoint_text(), "--");
  EXPECT_FALSE(model->launch_intro_visible());

  // The refresh on the next turn places it again for where the anchor is now, and redraws.
  input.set_cursor({300, 1060});
  EXPECT_EQ(loop->run_turn(), 1u);
  // The flyout is 384 wide and centred on the cursor: 300 - 192 = 108, just as 1000 - 192 = 808
  // before.
  EXPECT_EQ(rect().left, 108);
  EXPECT_EQ(ui_window->calls.back(), "redraw");
  EXPECT_EQ(loop->pending(), 0u);
}

TEST_F(FlyoutShow, AFailedShowIsLoggedAndStopsThere) {
  ui_window->fail_show = true;
  show_flyout(*model, context, true);
  EXPECT_EQ(ui_window->calls, (std::vector<std::string>{"grab", "show"}));
  EXPECT_EQ(logged("flyout-show"), (std::vector<std::string>{"the window could not be shown"}));
  EXPECT_TRUE(foreground.empty());
  // Runs beyond the intro's end at 2660 ms to prove that a failed show queued neither steps nor a
  // refresh, even though the intro was asked for.
  run_until(milliseconds(3000));
  EXPECT_EQ(loop->pending(), 0u);
  EXPECT_EQ(model->launch_intro_step(), 0);
}

TEST_F(FlyoutShow, TheLanTextIsTheAddressOrTwoDashes) {
  context.lan_address = [] { return std::optional<std::string>("192.168.1.20"); };
  show_flyout(*model, context, false);
  EXPECT_EQ(model->lan_endpoint_text(), "192.168.1.20");
  // The address is looked up again on each show, so a lost address replaces the one shown before.
  context.lan_address = [] { return std::optional<std::string>(); };
  show_flyout(*model, context, false);
  EXPECT_EQ(model->lan_endpoint_text(), "--");
  context.lan_address = []() -> Result<std::optional<std::string>> { return fail("no adapters"); };
  // The text is already two dashes here, so it is set to something else first; otherwise the check
  // would pass even if a failed lookup left it alone.
  model->set_lan_endpoint_text("10.0.0.1");
  show_flyout(*model, context, false);
  EXPECT_EQ(model->lan_endpoint_text(), "--");
  // Just the failed lookup is logged; having no address is an ordinary result and leaves no
  // record.
  EXPECT_EQ(logged("lan-ip"), (std::vector<std::string>{"no adapters"}));
}

TEST_F(FlyoutShow, TheIntroStepsThroughItsSeventeenStepsAndEnds) {
  show_flyout(*model, context, true);
  EXPECT_TRUE(model->launch_intro_visible());
  // One millisecond before the end: step 17 came at 2380 ms, and the intro stays visible on it
  // until 2660 ms. The leading 0 is the state recorded on the first turn.
  run_until(milliseconds(2659));
  EXPECT_EQ(steps, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                              16, 17}));
  EXPECT_TRUE(model->launch_intro_visible());
  run_until(milliseconds(2660));
  EXPECT_FALSE(model->launch_intro_visible());
}

TEST_F(FlyoutShow, OnlyTheLatestIntroAppliesItsStepsAndItsEnd) {
  show_flyout(*model, context, true);
  run_until(milliseconds(500));
  EXPECT_EQ(model->launch_intro_step(), 1);
  // A second show restarts the intro at step 0 while the first one's remaining tasks stay queued.
  // The new steps count from 500 ms, so its step 1 is due at 920 ms.
  show_flyout(*model, context, true);
  EXPECT_EQ(model->launch_intro_step(), 0);
  steps.clear();
  // The first intro's step 2 (543 ms) and its end (2660 ms) find a newer generation.
  run_until(milliseconds(500 + 419));
  EXPECT_EQ(steps, (std::vector<std::int32_t>{0}));
  // Past the first intro's end at 2660 ms but before the second's at 3160 ms, so a stale end that
  // still applied would hide the intro here.
  run_until(milliseconds(2700));
  EXPECT_TRUE(model->launch_intro_visible());
  run_until(milliseconds(500 + 2380));
  EXPECT_EQ(model->launch_intro_step(), 17);
  run_until(milliseconds(500 + 2659));
  EXPECT_TRUE(model->launch_intro_visible());
  run_until(milliseconds(500 + 2660));
  EXPECT_FALSE(model->launch_intro_visible());
}

TEST_F(FlyoutShow, ClosuresFindNothingOnceTheWindowIsReleased) {
  show_flyout(*model, context, true);
  const auto calls = ui_window->calls.size();
  model.reset();
  loop->advance(milliseconds(3000));
  // The 19 tasks are 17 steps, the intro's end and the placement refresh. They all still run, but
  // with the model gone they make no window calls.
  EXPECT_EQ(loop->run_turn(), 19u);
  EXPECT_EQ(ui_window->calls.size(), calls);
}

TEST_F(FlyoutShow, APressOutsideTheVisibleFlyoutHidesItOnTheNextTurn) {
  // The two foreign windows differ in class name and area, which lets the test contrast a taskbar
  // press with one on an ordinary window.
  sim::SimForeignWindow taskbar;
  taskbar.class_name = u"Shell_TrayWnd";
  taskbar.normal = {0, 1040, 1920, 1080};
  windows.add_foreign_window(taskbar);
  sim::SimForeignWindow document;
  document.normal = {0, 0, 400, 400};
  windows.add_foreign_window(document);
  const auto press = flyout_press_callback(context.model, context);

  press(100, 1060);  // hidden: nothing
  EXPECT_EQ(loop->pending(), 0u);
  show_flyout(*model, context, false);
  // Uses up the show's own refresh, so the pending counts below reflect the presses alone.
  loop->run_turn();
  press(900, 700);  // inside
  press(100, 100);  // an ordinary window
  EXPECT_EQ(loop->pending(), 0u);
  press(100, 1060);  // the taskbar
  // The press only queues the hide; the window stays visible until the loop's next turn.
  EXPECT_TRUE(windows.is_window_visible(handle));
  EXPECT_EQ(loop->run_turn(), 1u);
  EXPECT_FALSE(windows.is_window_visible(handle));
  EXPECT_EQ(logged("flyout-dismiss").size(), 1u);

  // From another thread the callback touches nothing.
  show_flyout(*model, context, false);
  loop->run_turn();
  // The same point dismissed the visible flyout above, so the calling thread is what differs.
  // Joining first ensures the callback has finished before the loop is inspected.
  std::thread([&] { press(100, 1060); }).join();
  EXPECT_EQ(loop->pending(), 0u);
}

TEST(FlyoutAttributes, RoundedCornersNoTaskbarButtonOpaqueTheRestUnchanged) {
  // Each of the three fields starts at a value other than the expected one, so the test passes
  // only if all three are changed.
  const WindowAttributes given{.corner_preference = platform::k_dwmwcp_donotround,
                               .taskbar_button = true,
                               .transparent = true};
  EXPECT_EQ(flyout_window_attributes(given),
            (WindowAttributes{.corner_preference = platform::k_dwmwcp_round,
                              .taskbar_button = false,
                              .transparent = false}));
}

}  // namespace
}  // namespace zavo::ui::shell
