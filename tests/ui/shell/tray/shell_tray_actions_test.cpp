// The shell's side of the tray on the simulated taskbar: the UI thread's queue pumped by drains
// that the window manager's notice posts to the UI loop, the host's actions carried to the loop
// and run there, and the meter feed. Nothing but the loop's turns runs the host here, so each
// case also shows that the drain alone keeps the host, its timers and the hook going.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/sim_input.h"
#include "support/log_capture.h"
#include "support/tray_fixture.h"
#include "ui/shell/core/presenter_state.h"
#include "ui/shell/core/queue_drain.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/fake_ui_toolkit.h"
#include "ui/shell/tray/tray_actions.h"
#include "win32_flyout/tray_host.h"

namespace zavo::ui::shell {
namespace {

using namespace std::chrono_literals;
namespace sim = platform::sim;
namespace logs = config::testing;
using test::tip_text;
using win32_flyout::MeterValues;

Result<win32_flyout::RgbaImage, win32_flyout::SvgRasterFailure> opaque_raster(std::string_view,
                                                                              std::int32_t w,
                                                                              std::int32_t h) {
  return win32_flyout::RgbaImage{
      w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 255)};
}

struct TrayActions : ::testing::Test, test::TrayDesk {
  void SetUp() override {
    logs::start_logging();
    mark = logs::mark_logged();
    auto made = test::make_sim_flyout(windows);
    ASSERT_TRUE(made);
    ui_window = std::make_shared<test::SimUiWindow>(windows, *made);
    context.flyout.windows = &windows;
    context.flyout.input = platform.input;
    context.flyout.loop = loop;
    context.flyout.model = WeakWindow(model);
    context.flyout.window = ui_window;
    context.launch_intro_pending = std::make_shared<std::atomic<bool>>(true);
    drain = install_queue_drain(windows, loop);
    ASSERT_TRUE(drain);
  }
  void TearDown() override {
    host.reset();
    drain.reset();
  }

  void make_host() {
    auto made = win32_flyout::create_tray_icon(
        platform,
        [sink = context](win32_flyout::TrayAction action) { dispatch_tray_action(sink, action); },
        opaque_raster);
    ASSERT_TRUE(made) << made.error();
    host = std::move(*made);
  }
  // Turns the loop until nothing is left in it. Work that keeps posting more, as a drain that
  // polls would, never lets it rest: that fails the test.
  void settle() {
    for (int turns = 0; loop->pending() > 0; ++turns) {
      if (turns == 100) {
        ADD_FAILURE() << "the UI loop still has work after 100 turns";
        return;
      }
      loop->run_turn();
    }
  }
  // What the shell does for a click on the icon: posts its callback message to the host.
  void click_icon(std::uint32_t event) {
    ASSERT_TRUE(windows.inject_message(host->window(), win32_flyout::k_wm_tray_icon, 0,
                                       static_cast<std::intptr_t>(1 << 16 | event), false));
  }
  // How many times the flyout was shown.
  std::ptrdiff_t shows() {
    return std::count(ui_window->calls.begin(), ui_window->calls.end(), "show");
  }
  std::size_t modifies() {
    std::size_t count = 0;
    for (const auto& call : tray.notify_calls()) count += call.message == platform::k_nim_modify;
    return count;
  }

  std::shared_ptr<test::FakeUiLoop> loop = std::make_shared<test::FakeUiLoop>();
  std::shared_ptr<QuickAccessWindowModel> model = std::make_shared<QuickAccessWindowModel>();
  std::shared_ptr<test::SimUiWindow> ui_window;
  TrayActionContext context;
  std::unique_ptr<QueueDrain> drain;
  std::unique_ptr<win32_flyout::TrayHost> host;
  std::string mark;
};

TEST_F(TrayActions, QueuedInputPostsOneDrainThatDispatchesAllOfIt) {
  std::vector<std::uintptr_t> seen;
  ASSERT_TRUE(windows.register_class(
      {.name = "Probe",
       .procedure = [&](auto, std::uint32_t message, std::uintptr_t wparam, auto) -> std::intptr_t {
         if (message == platform::k_wm_user) seen.push_back(wparam);
         return 0;
       },
       .module = platform::sim::k_sim_module}));
  auto probe = windows.create_window({0, "Probe", "", 0, 0, 0, 0, 0, 0, sim::k_sim_module});
  ASSERT_TRUE(probe);
  std::thread([&] {
    for (std::uintptr_t i = 1; i <= 3; ++i)
      (void)windows.post_message(*probe, platform::k_wm_user, i, 0);
  }).join();
  EXPECT_EQ(loop->pending(), 1u) << "one drain for three messages";
  EXPECT_TRUE(seen.empty());
  loop->run_turn();
  EXPECT_EQ(seen, (std::vector<std::uintptr_t>{1, 2, 3}));
  EXPECT_EQ(loop->pending(), 0u);

  // A press runs the mouse hook on this thread once the drain looks at the queue.
  std::vector<platform::ScreenPoint> pressed;
  auto hook = platform.input->install_mouse_hook(
      [&](const platform::MouseHookEvent& event) {
        if (event.message == platform::k_wm_lbutton_down) pressed.push_back(event.point);
        return platform::HookAnswer::Pass;
      },
      0);
  ASSERT_TRUE(hook);
  auto& input = machine.extension<sim::SimInput>();
  input.set_cursor({300, 200});
  sim::PhysicalMouse press;
  press.message = platform::k_wm_lbutton_down;
  std::thread([&] { input.mouse(press); }).join();
  EXPECT_EQ(loop->pending(), 1u);
  loop->run_turn();
  EXPECT_EQ(pressed, (std::vector<platform::ScreenPoint>{{300, 200}}));
  ASSERT_TRUE(platform.input->remove_hook(*hook));

  // Once the drain is gone, input stays queued for whoever pumps next.
  drain.reset();
  ASSERT_TRUE(windows.post_message(*probe, platform::k_wm_user, 4, 0));
  EXPECT_EQ(loop->pending(), 0u);
  EXPECT_EQ(take_posted(*probe).size(), 1u);
  ASSERT_TRUE(windows.destroy_window(*probe));
}

TEST_F(TrayActions, IconClicksToggleTheFlyoutWithTheIntroOnlyAtTheFirstShow) {
  make_host();
  settle();
  const std::uint64_t generation = launch_intro_generation.load();
  click_icon(platform::k_nin_select);
  loop->run_turn();  // the drain: the host hands the action on
  EXPECT_FALSE(ui_window->visible()) << "the action runs after the host's message";
  loop->run_turn();
  EXPECT_TRUE(ui_window->visible());
  EXPECT_TRUE(model->launch_intro_visible());
  EXPECT_EQ(launch_intro_generation.load(), generation + 1);
  EXPECT_FALSE(context.launch_intro_pending->load());

  click_icon(platform::k_nin_select);
  settle();
  EXPECT_FALSE(ui_window->visible());
  click_icon(platform::k_nin_keyselect);
  settle();
  EXPECT_TRUE(ui_window->visible());
  EXPECT_EQ(launch_intro_generation.load(), generation + 1) << "no second intro";

  // Open from another process, while visible: shown, placed and activated again.
  const auto shown_before = shows();
  ASSERT_TRUE(
      windows.post_message(host->window(), win32_flyout::tray_open_message_id(windows), 0, 0));
  settle();
  EXPECT_TRUE(ui_window->visible());
  EXPECT_EQ(shows(), shown_before + 1);

  // Exit from the icon's menu quits the loop.
  tray.choose_menu_command(win32_flyout::k_menu_exit);
  click_icon(platform::k_wm_contextmenu);
  settle();
  EXPECT_TRUE(loop->quit_asked());
  const auto quits = logs::logged("tray", "action", mark);
  ASSERT_FALSE(quits.empty());
  EXPECT_EQ(quits.back().message, "quit");
}

TEST_F(TrayActions, ToggleAndOpenActOnlyOnTheUiThreadWhileTheWindowExists) {
  std::thread([&] {
    on_tray_action(context, win32_flyout::TrayAction::Toggle);
    on_tray_action(context, win32_flyout::TrayAction::Open);
  }).join();
  EXPECT_EQ(shows(), 0);
  EXPECT_TRUE(context.launch_intro_pending->load());

  // With the window released, the actions do nothing, but Quit still quits.
  model.reset();
  on_tray_action(context, win32_flyout::TrayAction::Open);
  EXPECT_EQ(shows(), 0);
  EXPECT_TRUE(context.launch_intro_pending->load());
  on_tray_action(context, win32_flyout::TrayAction::Quit);
  EXPECT_TRUE(loop->quit_asked());

  // Without a loop to post to, an action is logged and dropped.
  TrayActionContext loopless = context;
  loopless.flyout.loop.reset();
  dispatch_tray_action(loopless, win32_flyout::TrayAction::Toggle);
  const auto failed = logs::logged("tray", "action-dispatch", mark);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, diagnostics::Level::Warn);
  EXPECT_EQ(failed[0].message, "the UI event loop is not running");
}

TEST_F(TrayActions, TheMeterFeedHandsTheWindowsValuesToTheHost) {
  make_host();
  settle();
  auto& status = *host->status();
  model->set_frame_rate(1234);
  model->set_frame_rate_known(true);
  model->set_group_output_error(true);
  feed_taskbar_meter(WeakWindow(model), status);
  EXPECT_EQ(status.lock()->values,
            (MeterValues{.frame_rate = 1234, .frame_rate_known = true, .output_error = true}));
  settle();

  // A change reaches the tooltip through the drain; an unchanged feed sends nothing.
  model->set_frame_rate(60);
  model->set_mapping_running(true);
  model->set_group_output_error(false);
  feed_taskbar_meter(WeakWindow(model), status);
  EXPECT_EQ(loop->pending(), 1u);
  settle();
  const std::size_t after_change = modifies();
  auto shown = tray.shown_icon(host->window(), 1);
  ASSERT_TRUE(shown);
  EXPECT_EQ(tip_text(*shown), "ZAVO · Stopped · 060 FPS");
  feed_taskbar_meter(WeakWindow(model), status);
  EXPECT_EQ(loop->pending(), 0u);
  EXPECT_EQ(modifies(), after_change);

  // Off the UI thread, or once the window is gone, the feed does nothing.
  model->set_frame_rate(75);
  const WeakWindow weak(model);
  std::thread([&] { feed_taskbar_meter(weak, status); }).join();
  EXPECT_EQ(status.lock()->values.frame_rate, 60);
  model.reset();
  feed_taskbar_meter(weak, status);
  EXPECT_EQ(status.lock()->values.frame_rate, 60);
}

// Half a minute of the UI timer's ticks with the flyout hidden: the host's timers run from the
// drains alone, and between their due times nothing is posted.
TEST_F(TrayActions, TheHostsTimersRunFromTheDrainsAndNothingPollsBetweenThem) {
  make_host();
  settle();
  const std::size_t start = modifies();
  machine.advance(100ms);
  EXPECT_EQ(loop->pending(), 0u) << "no timer is due at 100 ms";
  machine.advance(150ms);
  feed_taskbar_meter(WeakWindow(model), *host->status());
  EXPECT_EQ(loop->pending(), 0u);
  machine.advance(250ms);
  EXPECT_EQ(loop->pending(), 1u) << "the meter timer at 500 ms";
  settle();
  for (int tick = 0; tick < 118; ++tick) {
    machine.advance(250ms);
    feed_taskbar_meter(WeakWindow(model), *host->status());
    settle();
  }
  // Every 5 seconds the health check refreshes the registered icon's tooltip.
  EXPECT_EQ(modifies() - start, 6u);
}

}  // namespace
}  // namespace zavo::ui::shell
