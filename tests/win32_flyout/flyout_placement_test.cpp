// The flyout's placement beside its anchor, the press test of the mouse hook and the hook's
// callback slot, on the simulated machine: a 1920 x 1080 primary at the origin and a second
// 1920 x 1080 monitor to its right.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_window_manager.h"
#include "win32_flyout/flyout.h"

namespace zavo::win32_flyout {
namespace {

namespace sim = platform::sim;
using platform::ScreenPoint;
using platform::ScreenRect;

constexpr const char* k_primary = "\\\\?\\DISPLAY#SIM0001#1";
constexpr const char* k_second = "\\\\?\\DISPLAY#SIM0002#2";
// The expected positions further down are worked out from this size: half the width is 192 and
// half the height is 272.
constexpr std::int32_t k_width = 384;
constexpr std::int32_t k_height = 544;

// A complete simulated machine with one flyout window, built afresh wherever a test needs one so
// that windows, insets and faults do not carry over. The anchors' callbacks hold `this`, so an
// object must stay where it was constructed.
class FlyoutMachine {
 public:
  FlyoutMachine() {
    displays.add_physical({.name = "Primary", .device_path = k_primary, .x = 0, .y = 0});
    displays.add_physical({.name = "Second", .device_path = k_second, .x = 1920, .y = 0});
    // Without insets the work area equals the monitor. Tests that want a taskbar on the primary
    // set its insets again after construction.
    windows.set_work_area_insets(k_primary, {0, 0, 0, 0});
    auto module = windows.module_handle();
    EXPECT_TRUE(windows
                    .register_class({.name = "FlyoutTest",
                                     .procedure = [](auto...) -> std::intptr_t { return 0; },
                                     .module = *module})
                    .has_value());
    platform::WindowCreation creation;
    creation.ex_style = platform::k_ws_ex_toolwindow;
    creation.class_name = "FlyoutTest";
    creation.style = platform::k_ws_popup;
    creation.width = k_width;
    creation.height = k_height;
    creation.module = *module;
    auto made = windows.create_window(creation);
    EXPECT_TRUE(made.has_value());
    // A failed creation leaves the handle 0, and the expectation above marks the test as failed
    // without stopping it.
    flyout = made.value_or(0);
  }
  ~FlyoutMachine() { (void)windows.destroy_window(flyout); }

  FlyoutWindow window() const { return {flyout, k_width, k_height}; }
  // (-1, -1) stands for a rectangle that could not be read; no test expects that position, so a
  // failed read cannot pass as a placement.
  ScreenPoint where() {
    auto rect = windows.window_rect(flyout);
    return rect ? ScreenPoint{rect->left, rect->top} : ScreenPoint{-1, -1};
  }

  // Must stay declared before the references below: members are initialised in declaration order,
  // and the attach calls take this machine.
  sim::Machine machine;
  sim::DisplayModel& displays = sim::attach_displays(machine);
  sim::SimWindowManager& windows = sim::attach_window_manager(machine);
  sim::SimInput& input = sim::attach_input(machine);
  platform::WindowHandle flyout = 0;
  std::optional<ScreenRect> meter;
  std::optional<ScreenRect> icon;
  // The callbacks read `meter` and `icon` when they are called, so a test can set the two after
  // construction and the placement sees the new values.
  FlyoutAnchors anchors{[this] { return meter; }, [this] { return icon; }};
};

// A rectangle of the given size centred on (x, y).
ScreenRect around(std::int32_t x, std::int32_t y, std::int32_t half = 16) {
  // The default half of 16 gives a 32 x 32 square: around(1800, 1056) is {1784, 1040, 1816, 1072}.
  return {x - half, y - half, x + half, y + half};
}

// The anchor is the meter if it has a rectangle, else the icon, else the cursor. The first case
// sets meter and icon far apart to show that the meter wins.
struct PlacementCase {
  std::string name;
  ScreenRect primary_insets;  // left, top, right, bottom
  std::optional<ScreenRect> meter;
  std::optional<ScreenRect> icon;
  ScreenPoint cursor;
  ScreenPoint expected;
};

TEST(FlyoutPlacement, SitsOnTheTaskbarSideNextToItsAnchorInsideTheWorkArea) {
  // Along the taskbar the flyout is centred on its anchor and clamped to the work area; across it,
  // a gap of 8 pixels is kept. With a bottom inset of 48 the work area ends at 1032, so y is 1032
  // - 544 - 8 = 480, and an icon centred at 1000 gives x = 1000 - 192 = 808. For the low icon on
  // the left, 900 - 272 = 628 is clamped to 1080 - 544 = 536. The second monitor has no inset,
  // hence y = 528 there.
  const std::vector<PlacementCase> cases = {
      // x 1608 is clamped so that the right edge meets the work area's.
      {"bottom taskbar, meter",
       {0, 0, 0, 48},
       around(1800, 1056),
       around(100, 1056),
       {},
       {1536, 480}},
      {"bottom taskbar, icon", {0, 0, 0, 48}, std::nullopt, around(1000, 1056), {}, {808, 480}},
      {"left taskbar, low icon", {48, 0, 0, 0}, std::nullopt, around(24, 900), {}, {56, 536}},
      {"left taskbar, high icon", {48, 0, 0, 0}, std::nullopt, around(24, 400), {}, {56, 128}},
      {"top taskbar", {0, 40, 0, 0}, std::nullopt, around(1000, 20), {}, {808, 48}},
      {"right taskbar", {0, 0, 60, 0}, std::nullopt, around(1890, 500), {}, {1468, 228}},
      // Auto-hidden: the work area is the monitor, and the nearest monitor edge decides.
      {"auto-hidden, bottom", {0, 0, 0, 0}, std::nullopt, std::nullopt, {960, 1075}, {768, 528}},
      {"auto-hidden, right", {0, 0, 0, 0}, std::nullopt, std::nullopt, {1915, 500}, {1528, 228}},
      {"auto-hidden, left", {0, 0, 0, 0}, std::nullopt, std::nullopt, {4, 500}, {8, 228}},
      {"auto-hidden, top", {0, 0, 0, 0}, std::nullopt, std::nullopt, {960, 3}, {768, 8}},
      // The corner: equal distances to the bottom and the right go to the bottom.
      {"auto-hidden, corner", {0, 0, 0, 0}, std::nullopt, std::nullopt, {1915, 1075}, {1536, 528}},
      // No meter and no icon: the cursor, here on the second monitor's own bottom edge.
      {"cursor on the second monitor",
       {0, 0, 0, 48},
       std::nullopt,
       std::nullopt,
       {2500, 1070},
       {2308, 528}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    FlyoutMachine m;
    // Replaces the zero insets that the constructor set.
    m.windows.set_work_area_insets(k_primary, c.primary_insets);
    m.meter = c.meter;
    m.icon = c.icon;
    m.input.set_cursor(c.cursor);
    EXPECT_TRUE(place_flyout(m.windows, m.input, m.anchors, m.window()));
    EXPECT_EQ(m.where(), c.expected);
  }
}

TEST(FlyoutPlacement, ALargerFlyoutKeepsItsTopLeftCornerInTheWorkArea) {
  const platform::MonitorInfo monitor{{0, 0, 800, 600}, {0, 0, 800, 560}};
  // The flyout is larger than the 800 x 560 work area in both directions. Centring gives x = 700 -
  // 500 = 200 and the right edge would pull it to 800 - 1000 = -200, so the left and top limits
  // have to win over the right and bottom ones.
  EXPECT_EQ(flyout_position(around(700, 580), monitor, 1000, 700), (ScreenPoint{0, 0}));
}

TEST(FlyoutPlacement, AFailedQueryLeavesTheWindowWhereItIs) {
  const std::vector<std::pair<std::string, sim::FaultOperation>> failures = {
      {"cursor", sim::k_input_cursor_position},
      {"monitor information", sim::k_fault_get_monitor_info},
  };
  for (const auto& [name, operation] : failures) {
    SCOPED_TRACE(name);
    FlyoutMachine m;
    // With the no-size flag the two zeros do not change the size. (11, 22) is a position that a
    // successful placement would not produce here: the cursor set below would lead to (768, 528).
    ASSERT_TRUE(m.windows.set_window_pos(m.flyout, 0, 11, 22, 0, 0, platform::k_swp_nosize));
    m.input.set_cursor({960, 1075});
    m.machine.faults().fail(operation, 1, 5);
    EXPECT_FALSE(place_flyout(m.windows, m.input, m.anchors, m.window()));
    EXPECT_EQ(m.where(), (ScreenPoint{11, 22}));
  }
  FlyoutMachine m;
  // A missing flyout window makes the placement report failure as well.
  EXPECT_FALSE(place_flyout(m.windows, m.input, m.anchors, {0, k_width, k_height}));
}

// The flyout at (1536, 480) above a bottom taskbar, the icon and the meter in the taskbar, the
// shell's windows and two programs' windows.
class PressFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m.windows.set_work_area_insets(k_primary, {0, 0, 0, 48});
    m.windows.set_work_area_insets(k_second, {0, 0, 0, 48});
    ASSERT_TRUE(m.windows.set_window_pos(m.flyout, 0, 1536, 480, 0, 0, platform::k_swp_nosize));
    m.windows.show_window(m.flyout, platform::k_sw_show);
    // The icon and the meter lie within the taskbar's rectangle, so a press on them also hits a
    // window that would otherwise dismiss the flyout.
    m.icon = ScreenRect{1700, 1040, 1732, 1072};
    m.meter = ScreenRect{1500, 1032, 1600, 1080};
    // Found from the top down: the first window added that holds the point.
    add(u"Shell_SecondaryTrayWnd", {1920, 1032, 3840, 1080});
    // Fills the second monitor exactly, the 48 pixels of its taskbar included. It is added after
    // the secondary taskbar, so (2500, 1050) finds the taskbar and (2500, 500) finds this window.
    fullscreen = add(u"Game", {1920, 0, 3840, 1080});
    ordinary = add(u"SimDocument", {100, 100, 900, 700});
    // Spelt like the main taskbar's class except for case, to show that class names are compared
    // case-sensitively.
    lowercase = add(u"shell_traywnd", {1000, 100, 1200, 300});
    taskbar = add(u"Shell_TrayWnd", {0, 1032, 1920, 1080});
    // A child of the taskbar, so that a press at (230, 1050) lands on something inside the taskbar
    // and must still count as the taskbar.
    taskbar_button = add(u"MSTaskSwWClass", {200, 1032, 260, 1080}, taskbar);
    // Spans both monitors and comes last, so it is found just where no other window holds the
    // point, such as (1300, 300).
    add(u"Progman", {0, 0, 3840, 1080});
  }
  // The order of the calls is the stacking order, top first, so moving a call in SetUp can change
  // which window a press finds. A parent of 0 makes a top-level window.
  platform::WindowHandle add(std::u16string class_name, ScreenRect rect,
                             platform::WindowHandle parent = 0) {
    sim::SimForeignWindow window;
    window.class_name = std::move(class_name);
    window.normal = rect;
    window.parent = parent;
    return m.windows.add_foreign_window(window);
  }
  bool press(ScreenPoint point) {
    return is_click_outside_flyout(m.windows, m.anchors, m.flyout, point);
  }

  FlyoutMachine m;
  platform::WindowHandle fullscreen = 0;
  platform::WindowHandle ordinary = 0;
  platform::WindowHandle lowercase = 0;
  platform::WindowHandle taskbar = 0;
  platform::WindowHandle taskbar_button = 0;
};

TEST_F(PressFixture, TheDesktopTheTaskbarsAndAFullscreenWindowDismissOthersDoNot) {
  // The third value says whether the press dismisses the flyout. The flyout, icon and meter take
  // precedence over whatever lies beneath them. Right edges are exclusive: the flyout spans 1536
  // to 1920, so column 1919 still belongs to it. Column 5000 is beyond the second monitor's end at
  // 3840, where no window exists.
  const std::vector<std::tuple<std::string, ScreenPoint, bool>> cases = {
      {"inside the flyout", {1600, 600}, false},
      {"the flyout's last column", {1919, 600}, false},
      {"the icon, over the taskbar", {1710, 1050}, false},
      {"the meter, over the taskbar", {1550, 1040}, false},
      {"an ordinary window", {500, 400}, false},
      {"a class name that differs only in case", {1100, 200}, false},
      {"the desktop", {1300, 300}, true},
      {"the main taskbar", {1000, 1050}, true},
      {"a button inside the main taskbar", {230, 1050}, true},
      {"the secondary taskbar", {2500, 1050}, true},
      {"a fullscreen window", {2500, 500}, true},
      {"nothing there", {5000, 500}, false},
  };
  for (const auto& [name, point, hides] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(press(point), hides);
  }
}

TEST_F(PressFixture, TheSystemsDesktopAndShellWindowsDismiss) {
  // The same window at (500, 400) does not dismiss in the test above, so here its handle alone
  // makes the difference, not its class or size.
  m.windows.set_desktop_window(ordinary);
  EXPECT_TRUE(press({500, 400}));
  // Puts the simulated default back, so that the next press depends on the shell window and not on
  // the desktop window.
  m.windows.set_desktop_window(sim::k_sim_desktop_window);
  m.windows.set_shell_window(ordinary);
  EXPECT_TRUE(press({500, 400}));
}

TEST_F(PressFixture, AFailedQueryDoesNotDismiss) {
  // (1000, 1050) is on the main taskbar and would dismiss; without a flyout window to compare
  // with, the answer is no.
  EXPECT_FALSE(is_click_outside_flyout(m.windows, m.anchors, 0, {1000, 1050}));
  m.machine.faults().fail(sim::k_fault_get_window_rect, 1, platform::k_error_invalid_window_handle);
  EXPECT_FALSE(press({1000, 1050}));
  // The fullscreen decision needs both the window's frame from DWM and its monitor's rectangle, so
  // each of the two is made to fail in turn.
  m.machine.faults().fail(sim::k_fault_dwm_get_window_attribute, 1, 0x80070006);
  EXPECT_FALSE(press({2500, 500}));
  m.machine.faults().fail(sim::k_fault_get_monitor_info, 1, 5);
  EXPECT_FALSE(press({2500, 500}));
  // With the faults used up the same press dismisses, which shows that the refusals above came
  // from the faults.
  EXPECT_TRUE(press({2500, 500}));
}

TEST(FlyoutHook, ButtonPressesReachTheThreadsCallbackAndEveryEventPasses) {
  FlyoutMachine m;
  std::vector<ScreenPoint> seen;
  // The callback refers to `seen`, so the hook has to be removed before the vector goes out of
  // scope.
  auto hook = install_flyout_mouse_hook(m.input, [&](std::int32_t x, std::int32_t y) {
    seen.push_back({x, y});
  });
  ASSERT_TRUE(hook.has_value());
  EXPECT_EQ(m.input.hooks_installed(), 1u);

  // Hook code, message, and whether the callback should run. Windows requires a hook procedure to
  // pass on events with a negative code unprocessed, so the last row does not reach the callback
  // although it is a button press.
  const std::vector<std::tuple<std::int32_t, std::uint32_t, bool>> events = {
      {0, platform::k_wm_lbutton_down, true}, {0, platform::k_wm_rbutton_down, true},
      {0, platform::k_wm_mbutton_down, true}, {0, platform::k_wm_xbutton_down, true},
      {0, platform::k_wm_lbutton_up, false},  {0, platform::k_wm_mouse_move, false},
      {0, platform::k_wm_mouse_wheel, false}, {-1, platform::k_wm_lbutton_down, false},
  };
  for (const auto& [code, message, reaches] : events) {
    SCOPED_TRACE(message);
    seen.clear();
    platform::MouseHookEvent event;
    event.code = code;
    event.message = message;
    event.point = {7, 9};
    // The answer is Pass even for presses the callback sees: the hook observes the mouse and does
    // not swallow input.
    EXPECT_EQ(flyout_mouse_hook_proc(event), platform::HookAnswer::Pass);
    EXPECT_EQ(seen.size(), reaches ? 1u : 0u);
  }

  // A physical press through the machine's hook chain, run as this thread pumps.
  seen.clear();
  m.input.set_cursor({300, 400});
  sim::PhysicalMouse physical;
  physical.message = platform::k_wm_rbutton_down;
  physical.point = {300, 400};
  m.input.mouse(physical);
  // The press arrives while this thread pumps, perhaps not on the first turn. The limit of 100
  // turns a lost event into a failed check instead of an endless loop.
  for (int i = 0; i < 100 && seen.empty(); ++i) m.input.pump();
  EXPECT_EQ(seen, (std::vector<ScreenPoint>{{300, 400}}));

  remove_flyout_mouse_hook(m.input, *hook);
  EXPECT_EQ(m.input.hooks_installed(), 0u);
  seen.clear();
  platform::MouseHookEvent press;
  press.message = platform::k_wm_lbutton_down;
  // Calls the procedure directly, since no hook would deliver the event any more; this shows that
  // removal also empties the callback slot.
  EXPECT_EQ(flyout_mouse_hook_proc(press), platform::HookAnswer::Pass);
  EXPECT_TRUE(seen.empty());
}

TEST(FlyoutHook, AFailedInstallationReturnsTheSystemErrorAndStoresNoCallback) {
  FlyoutMachine m;
  // The installation fails with 1428, which must come back unchanged. The procedure is then called
  // by hand to find out whether the callback was stored in spite of the failure.
  m.machine.faults().fail(sim::k_input_install_mouse_hook, 1, 1428);
  bool called = false;
  auto hook =
      install_flyout_mouse_hook(m.input, [&](std::int32_t, std::int32_t) { called = true; });
  ASSERT_FALSE(hook.has_value());
  EXPECT_EQ(hook.error(), 1428u);
  platform::MouseHookEvent press;
  press.message = platform::k_wm_lbutton_down;
  (void)flyout_mouse_hook_proc(press);
  EXPECT_FALSE(called);
  EXPECT_EQ(m.input.hooks_installed(), 0u);
}

TEST(FlyoutWindowManager, CornerPreferenceIsKeptForOwnWindowsOnly) {
  FlyoutMachine m;
  EXPECT_TRUE(m.windows.set_window_corner_preference(m.flyout, platform::k_dwmwcp_round));
  EXPECT_EQ(m.windows.corner_preference(m.flyout), platform::k_dwmwcp_round);
  sim::SimForeignWindow other;
  // A window added as foreign is refused, although the same request succeeds for the flyout.
  EXPECT_FALSE(m.windows.set_window_corner_preference(m.windows.add_foreign_window(other),
                                                      platform::k_dwmwcp_round));
}

}  // namespace
}  // namespace zavo::win32_flyout
