// The taskbar meter on the simulated taskbar: its place beside the notification area, what it
// paints, when it repaints, its clicks, and the status hand-off that wakes the tray host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/saturating.h"
#include "support/geometry_print.h"
#include "support/log_capture.h"
#include "support/tray_fixture.h"
#include "win32_flyout/taskbar_meter.h"
#include "win32_flyout/tray_status.h"

namespace zavo::win32_flyout {
namespace {

using platform::rgb;
using platform::ScreenRect;
using platform::sim::SimFill;

MeterValues rate(std::int32_t fps) {
  return {.frame_rate = fps, .frame_rate_known = true, .mapping_running = true};
}

struct Meter : ::testing::Test, ui::shell::test::TrayDesk {
  // The host window the meter posts its clicks to.
  platform::WindowHandle make_host() {
    (void)windows.register_class(
        {"MeterTestHost", 0,
         [this](platform::WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
           return windows.default_window_procedure(w, m, wp, lp);
         },
         platform::sim::k_sim_module});
    return *windows.create_window({0, "MeterTestHost", "", platform::k_ws_popup});
  }

  // The meter's colour and glyph segments as its next paint fills them.
  std::vector<SimFill> paint() {
    EXPECT_TRUE(tray.deliver_paint(meter.window()));
    return tray.last_paint(meter.window());
  }

  platform::WindowHandle host = make_host();
  TaskbarMeter meter{platform, host};
};

TEST(TaskbarMeterGeometry, ScaleWidthAndGapFollowTheTaskbarHeightAndDpi) {
  struct Case {
    ScreenRect client;
    std::int32_t notify_left;
    std::uint32_t dpi;
    std::optional<ScreenRect> meter;
  };
  const Case cases[] = {
      // s = min(60 / 36, 1.25): 72.5 rounds up to 73, the gap is 5.
      {{0, 0, 1920, 60}, 1700, 120, ScreenRect{1622, 0, 1695, 60}},
      // s = 30 / 36: 48 wide, gap 3.
      {{0, 0, 1920, 30}, 1700, 96, ScreenRect{1649, 0, 1697, 30}},
      // A DPI below 96 counts as 96.
      {{0, 0, 1920, 48}, 1700, 72, ScreenRect{1638, 0, 1696, 48}},
      // No room left of the notification area, or the area past the taskbar's right edge.
      {{0, 0, 1920, 40}, 60, 96, std::nullopt},
      {{0, 0, 1920, 40}, 1921, 96, std::nullopt},
      // Exactly enough room.
      {{0, 0, 1920, 36}, 62, 96, ScreenRect{0, 0, 58, 36}},
      // No height.
      {{0, 0, 1920, 0}, 1700, 96, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(meter_rect_in_taskbar(c.client, c.notify_left, c.dpi), c.meter)
        << "height " << c.client.bottom << " dpi " << c.dpi << " notify " << c.notify_left;
  }
}

TEST(TaskbarMeterGeometry, RoundingGoesHalfAwayFromZeroAndSaturates) {
  EXPECT_EQ(saturating_round<std::int32_t>(2.5), 3);
  EXPECT_EQ(saturating_round<std::int32_t>(-2.5), -3);
  EXPECT_EQ(saturating_round<std::int32_t>(2.4999), 2);
  EXPECT_EQ(saturating_round<std::int32_t>(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_round<std::int32_t>(-1e12), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(saturating_round<std::int32_t>(std::nan("")), 0);
}

TEST(TaskbarMeterGeometry, SegmentsOfAnEightAtAQuarterAboveUnitScale) {
  // e = 1.25, no vertical offset, the first cell (x offset 4): every half rounds outwards.
  const ScreenRect expected[] = {
      {8, 0, 20, 3},     // a
      {20, 3, 23, 14},   // b
      {20, 16, 23, 28},  // c
      {8, 28, 20, 30},   // d
      {5, 16, 8, 28},    // e
      {5, 3, 8, 14},     // f
      {8, 14, 20, 16},   // g
  };
  for (std::size_t bit = 0; bit < 7; ++bit) {
    EXPECT_EQ(meter_segment_rect(1.25, 0.0, 4, k_meter_segments[bit]), expected[bit])
        << "segment " << bit;
  }
  // A value that is not a number becomes 0.
  EXPECT_EQ(meter_segment_rect(std::nan(""), 0.0, 4, k_meter_segments[0]),
            (ScreenRect{0, 0, 0, 0}));
}

TEST(TaskbarMeterGlyphs, WhatTheMeterShows) {
  const int e = 10, r = 11, dash = 12, n = 13, a = 14;
  struct Case {
    MeterValues values;
    std::array<int, 3> glyphs;
    std::string text;
  };
  const Case cases[] = {
      {rate(7), {0, 0, 7}, "007 FPS"},
      {rate(1500), {9, 9, 9}, "999 FPS"},
      {rate(-3), {0, 0, 0}, "000 FPS"},
      {{.frame_rate = 60,
        .frame_rate_known = true,
        .mapping_running = true,
        .output_error = true,
        .stream_only_without_local_rate = true},
       {e, r, r},
       "Err"},
      {{.frame_rate = 60,
        .frame_rate_known = true,
        .mapping_running = true,
        .stream_only_without_local_rate = true},
       {n, a, n},
       "nAn"},
      {{.frame_rate = 60, .mapping_running = true}, {dash, dash, dash}, "---"},
      {{.frame_rate = 60, .frame_rate_known = true}, {dash, dash, dash}, "---"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(meter_glyphs(c.values), c.glyphs) << c.text;
    EXPECT_EQ(meter_text(c.values), c.text);
  }
}

TEST(MeterDrawing, TheColourFollowsTheOutputErrorAndTheScheme) {
  // The window's meter and the taskbar's paint in these; the rate never changes the colour.
  struct Case {
    MeterValues values;
    MeterScheme scheme;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {{.output_error = true}, MeterScheme::Dark, 0xFFB4AB},
      {{.output_error = true}, MeterScheme::Light, 0xBA1A1A},
      {rate(60), MeterScheme::Dark, 0xCACACA},
      {rate(60), MeterScheme::Light, 0x343236},
      {{.stream_only_without_local_rate = true}, MeterScheme::Light, 0x343236},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(meter_colour(c.values, c.scheme), c.colour) << meter_text(c.values);
  }
}

TEST_F(Meter, SitsLeftOfTheNotificationAreaInsideTheTaskbar) {
  meter.place(rate(60));
  auto made = windows.window(meter.window());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->class_name, "ZavoTaskbarMeter");
  EXPECT_EQ(made->title, "ZAVO frame rate");
  EXPECT_EQ(made->parent, taskbar);
  EXPECT_EQ(made->style, platform::k_ws_child);
  EXPECT_EQ(made->ex_style, platform::k_ws_ex_noactivate | platform::k_ws_ex_layered |
                                platform::k_ws_ex_toolwindow);
  EXPECT_TRUE(made->visible);
  EXPECT_EQ(tray.layered(meter.window()),
            (platform::sim::SimLayered{rgb(1, 0, 1), 255, platform::k_lwa_colorkey}));
  // 73 wide, 5 left of the notification area, the taskbar's full height; on screen too.
  EXPECT_EQ((ScreenRect{made->x, made->y, made->x + made->width, made->y + made->height}),
            (ScreenRect{1622, 0, 1695, 60}));
  EXPECT_EQ(taskbar_meter_rect(windows), (ScreenRect{1622, 1040, 1695, 1100}));
  // The placement ran in the taskbar's DPI awareness and gave the thread its own back.
  EXPECT_EQ(windows.thread_dpi_awareness(), platform::sim::k_sim_dpi_per_monitor_aware_v2);
}

TEST_F(Meter, PaintsTheDigitsInTheThemeColourOnTheKeyColour) {
  appearance.set_system_uses_light_theme(0);
  struct Case {
    MeterValues values;
    std::size_t segments;
    platform::ColorRef color;
  };
  const Case cases[] = {
      {rate(7), 6 + 6 + 3, rgb(202, 202, 202)},
      {rate(1500), 6 + 6 + 6, rgb(202, 202, 202)},
      {{.frame_rate = 1500,
        .frame_rate_known = true,
        .mapping_running = true,
        .output_error = true},
       5 + 2 + 2,
       rgb(255, 180, 171)},  // "Err"
      {{.frame_rate = 0, .stream_only_without_local_rate = true},
       3 + 6 + 3,
       rgb(202, 202, 202)},  // "nAn"
  };
  for (const Case& c : cases) {
    meter.place(c.values);
    const auto fills = paint();
    ASSERT_EQ(fills.size(), 1 + c.segments) << meter_text(c.values);
    EXPECT_EQ(fills[0], (SimFill{{0, 0, 73, 60}, rgb(1, 0, 1)}));
    for (std::size_t i = 1; i < fills.size(); ++i) EXPECT_EQ(fills[i].color, c.color);
  }
  EXPECT_EQ(tray.live_objects(), 0u);  // every brush went again
}

TEST_F(Meter, RepaintsOnlyWhenValuesOrThemeChange) {
  appearance.set_system_uses_light_theme(0);
  meter.place(rate(60));
  paint();
  const auto invalidated = tray.invalidations(meter.window());
  meter.place(rate(60));
  EXPECT_EQ(tray.invalidations(meter.window()), invalidated);
  EXPECT_FALSE(tray.deliver_paint(meter.window()));

  // The user switches the taskbar to the light theme: the next placement repaints.
  appearance.set_system_uses_light_theme(1);
  meter.place(rate(60));
  const auto fills = paint();
  ASSERT_GT(fills.size(), 1u);
  EXPECT_EQ(fills[1].color, rgb(52, 50, 54));
  meter.place(
      {.frame_rate = 60, .frame_rate_known = true, .mapping_running = true, .output_error = true});
  EXPECT_EQ(paint()[1].color, rgb(186, 26, 26));
}

TEST_F(Meter, ClicksGoToTheHostWindow) {
  meter.place(rate(60));
  windows.dispatch_message({meter.window(), platform::k_wm_lbuttonup, 0, 0});
  windows.dispatch_message({meter.window(), platform::k_wm_rbuttonup, 0, 0});
  const auto posted = take_posted(host);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].message, k_wm_tray_toggle);
  EXPECT_EQ(posted[1].message, k_wm_tray_menu);
  EXPECT_EQ(windows.dispatch_message({meter.window(), platform::k_wm_mouseactivate, 0, 0}),
            platform::k_ma_noactivate);
  EXPECT_EQ(windows.dispatch_message({meter.window(), platform::k_wm_erasebkgnd, 0, 0}), 1);
}

TEST_F(Meter, AfterExplorerRestartsANewMeterIsMadeInTheNewTaskbar) {
  meter.place(rate(60));
  const platform::WindowHandle old_meter = meter.window();
  const platform::WindowHandle new_taskbar = tray.restart_explorer();
  meter.place(rate(60));
  EXPECT_NE(meter.window(), old_meter);
  EXPECT_FALSE(windows.is_window(old_meter));
  ASSERT_TRUE(windows.window(meter.window()));
  EXPECT_EQ(windows.window(meter.window())->parent, new_taskbar);
  // A click on the new meter still reaches the host.
  windows.dispatch_message({meter.window(), platform::k_wm_lbuttonup, 0, 0});
  EXPECT_EQ(take_posted(host).size(), 1u);
}

TEST_F(Meter, ItsDestructionTakesItsWindowAndItsPlaceAsTheWindowManagersMeter) {
  const auto destroyed = [&] {
    return machine.faults().calls(platform::sim::k_fault_destroy_window);
  };
  platform::WindowHandle made = 0;
  std::uint64_t before = 0;
  {
    TaskbarMeter other(platform, host);
    other.place(rate(60));
    made = other.window();
    ASSERT_TRUE(windows.is_window(made));
    ASSERT_TRUE(taskbar_meter_rect(windows));
    before = destroyed();
  }
  EXPECT_FALSE(windows.is_window(made));
  EXPECT_EQ(destroyed(), before + 1);
  EXPECT_EQ(taskbar_meter_rect(windows), std::nullopt);
  // One whose window has gone already, as it goes with its taskbar, is only dropped.
  {
    TaskbarMeter other(platform, host);
    other.place(rate(60));
    ASSERT_TRUE(windows.destroy_window(other.window()));
    before = destroyed();
  }
  EXPECT_EQ(destroyed(), before);
  EXPECT_EQ(taskbar_meter_rect(windows), std::nullopt);
}

TEST_F(Meter, NothingChangesWithoutRoomOrAReadableTaskbar) {
  // The meter's rectangle in the taskbar, if it is a window.
  const auto place = [&]() -> std::optional<ScreenRect> {
    const auto shown = windows.window(meter.window());
    if (!shown) return std::nullopt;
    return ScreenRect{shown->x, shown->y, shown->x + shown->width, shown->y + shown->height};
  };
  meter.place(rate(60));
  const auto placed = place();
  ASSERT_TRUE(placed);

  // The notification area moves too far left: the meter keeps its place and values.
  bar.notify_left = 40;
  tray.set_up_taskbar(bar);
  meter.place(rate(30));
  EXPECT_EQ(meter.values(), rate(60));
  EXPECT_EQ(place(), placed);

  // No notification area, or a client rectangle that cannot be read.
  bar.notify_left = 1700;
  bar.notification_area = false;
  tray.set_up_taskbar(bar);
  meter.place(rate(30));
  EXPECT_EQ(meter.values(), rate(60));
  EXPECT_EQ(place(), placed);
  bar.notification_area = true;
  tray.set_up_taskbar(bar);
  machine.faults().fail(platform::sim::k_fault_get_client_rect, 1, 1400);
  meter.place(rate(30));
  EXPECT_EQ(meter.values(), rate(60));
  EXPECT_EQ(place(), placed);
  EXPECT_EQ(windows.thread_dpi_awareness(), platform::sim::k_sim_dpi_per_monitor_aware_v2);
}

TEST_F(Meter, AFailedCreationIsLoggedAndTriedAgainAtTheNextPlacement) {
  config::testing::start_logging();
  const std::string mark = config::testing::mark_logged();
  machine.faults().fail(platform::sim::k_fault_create_window, 1, 1400);
  meter.place(rate(60));
  EXPECT_EQ(meter.window(), 0u);
  EXPECT_EQ(taskbar_meter_rect(windows), std::nullopt);
  const auto records = config::testing::logged("tray", "taskbar-meter-create", mark);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, diagnostics::Level::Warn);
  EXPECT_EQ(records[0].message,
            "CreateWindowExW taskbar child failed: " + platform::win32_error_text(1400) +
                "; parent=HWND(" + hex_lower(taskbar) +
                ") rect=RECT { left: 1622, top: 0, right: 1695, bottom: 60 }");
  meter.place(rate(60));
  EXPECT_NE(meter.window(), 0u);
}

TEST_F(Meter, StatusHandOffWakesTheHostOnlyOnChange) {
  TrayStatusCell cell(windows);
  // Without a host window the values are kept, and nothing is posted.
  push_meter_values(cell, rate(60));
  post_tray_status(cell, "Running");
  EXPECT_TRUE(take_posted(host).empty());
  cell.lock()->host_window = host;

  post_tray_status(cell, "Running");
  push_meter_values(cell, rate(60));
  EXPECT_TRUE(take_posted(host).empty());
  post_tray_status(cell, "Stopped");
  push_meter_values(cell, rate(61));
  const auto posted = take_posted(host);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], (platform::WindowMessage{host, k_wm_tray_status, 0, 0}));
  EXPECT_EQ(cell.lock()->headline, "Stopped");
  EXPECT_EQ(cell.lock()->values, rate(61));
}

}  // namespace
}  // namespace zavo::win32_flyout
