// The tray host on the simulated taskbar and shell, on the machine's virtual clock: creation and
// its clean-up, keeping the icon registered, the tooltip, the clicks and the menu, the timers
// and the teardown.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/tray_fixture.h"
#include "win32_flyout/tray_host.h"

namespace zavo::win32_flyout {
namespace {

using namespace std::chrono_literals;
using platform::sim::SimNotifyCall;
namespace sim = platform::sim;
namespace logs = config::testing;
using ui::shell::test::tip_text;

// A plain rasteriser: pixel i is (i, 2i, 3i, 255 - i), byte-wise.
Result<RgbaImage, SvgRasterFailure> test_raster(std::string_view, std::int32_t w, std::int32_t h) {
  RgbaImage image{w, h, {}};
  for (std::int32_t i = 0; i < w * h; ++i) {
    // The index wraps at 256, so the 1024 pixels of a 32 x 32 image repeat the same pattern four
    // times.
    const auto v = static_cast<std::uint8_t>(i);
    image.rgba.insert(image.rgba.end(),
                      {v, static_cast<std::uint8_t>(2 * v), static_cast<std::uint8_t>(3 * v),
                       static_cast<std::uint8_t>(255 - v)});
  }
  return image;
}

// Joins the test fixture with a simulated desk whose clock, windows and tray the tests drive. It
// collects what the host does: actions from its callback, timer messages by identifier, and the
// times at which the icon was added after creation.
struct Host : ::testing::Test, ui::shell::test::TrayDesk {
  Host() {
    logs::start_logging();
    // Taken once logging has started, so that messages() returns records made from here on and not
    // those of earlier tests.
    mark = logs::mark_logged();
  }

  Result<std::unique_ptr<TrayHost>> create(SvgRasterizer raster = test_raster) {
    // The callback refers to this fixture. The tests hold the host in a local variable, so it is
    // destroyed before the fixture is.
    return create_tray_icon(
        platform, [this](TrayAction action) { actions.push_back(action); }, raster);
  }
  std::unique_ptr<TrayHost> make() {
    auto made = create();
    EXPECT_TRUE(made) << (made ? "" : made.error());
    // Skips the notify calls made during creation, so add_times holds later attempts only and not
    // the one at startup. On failure the result is null, which callers have to check before going
    // on.
    seen_calls = tray.notify_calls().size();
    return made ? std::move(*made) : nullptr;
  }

  // Runs every message of this thread that is due now, as the UI loop does.
  void pump() {
    // Runs until the queue is empty, so messages posted by a handler during the loop are handled
    // in the same call. Counting comes before dispatch; for a timer message, wparam is the timer's
    // identifier.
    while (auto message = windows.peek_message(0, 0, 0, platform::k_pm_remove)) {
      if (message->message == platform::k_wm_timer) {
        ++timer_fires[message->wparam];
      } else {
        ++other_messages;
      }
      windows.dispatch_message(*message);
    }
  }
  // Lets `total` of virtual time pass in 50 ms steps, pumping after each; notes when each
  // NIM_ADD was made.
  void run_for(std::chrono::milliseconds total) {
    // Steps of 50 ms let a timer be seen close to its due time, where one large advance would blur
    // the times. Totals should be multiples of 50, or `elapsed` falls behind the clock.
    for (auto passed = 0ms; passed < total; passed += 50ms) {
      machine.advance(50ms);
      pump();
      const auto calls = tray.notify_calls();
      for (std::size_t i = seen_calls; i < calls.size(); ++i) {
        // `elapsed` is updated after the loop, and the clock has already moved by this step, hence
        // `passed` plus 50 ms. An add made by a bare pump() would be dated to the first step of
        // the next run.
        if (calls[i].message == platform::k_nim_add) add_times.push_back(elapsed + passed + 50ms);
      }
      seen_calls = calls.size();
    }
    elapsed += total;
  }

  // Covers the whole life of the machine, creation included, unlike the add times.
  std::vector<SimNotifyCall> calls_of(std::uint32_t message) {
    std::vector<SimNotifyCall> out;
    for (auto& call : tray.notify_calls())
      if (call.message == message) out.push_back(call);
    return out;
  }
  std::vector<std::string> messages(std::string_view stage) {
    std::vector<std::string> out;
    for (auto& record : logs::logged("tray", stage, mark)) out.push_back(record.message);
    return out;
  }
  void icon_event(TrayHost& host, std::uint32_t event, std::uintptr_t wparam = 0,
                  std::uint32_t id = k_tray_icon_id) {
    // Packs the icon identifier into the high word and the event into the low word, as version 4
    // of the notification interface does: icon 1 with event 0x0400 becomes 0x00010400. The pump
    // afterwards runs whatever the handler posted.
    windows.dispatch_message(
        {host.window(), k_wm_tray_icon, wparam, static_cast<std::intptr_t>(id << 16 | event)});
    pump();
  }

  std::string mark;
  std::vector<TrayAction> actions;
  std::map<std::uintptr_t, int> timer_fires;
  int other_messages = 0;
  std::vector<std::chrono::milliseconds> add_times;
  std::chrono::milliseconds elapsed{0};
  std::size_t seen_calls = 0;
};

TEST_F(Host, CreationBuildsTheHiddenWindowTheIconTheMenuAndTheMeter) {
  auto host = make();
  ASSERT_TRUE(host);
  auto made = windows.window(host->window());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->class_name, "ZavoTrayHostWindow");
  EXPECT_EQ(made->ex_style, platform::k_ws_ex_noactivate | platform::k_ws_ex_toolwindow);
  EXPECT_EQ(made->style, platform::k_ws_popup);
  EXPECT_FALSE(made->visible);
  EXPECT_EQ(tray_host_window(windows), host->window());
  // Compared as a list, so the order in which the host allows the messages matters as well as the
  // set.
  EXPECT_EQ(windows.allowed_messages(host->window()),
            (std::vector<std::uint32_t>{taskbar_created_message_id(windows), k_wm_tray_icon,
                                        tray_open_message_id(windows)}));
  // Registering a name again returns the identifier it already has, so this ties the helper to the
  // literal name.
  EXPECT_EQ(*windows.register_window_message("TaskbarCreated"),
            taskbar_created_message_id(windows));
  EXPECT_EQ(*windows.register_window_message("ZAVO.Tray.Open.v1"), tray_open_message_id(windows));
  EXPECT_EQ(tray.menu_items(host->menu()),
            (std::vector<sim::SimMenuItem>{{platform::k_mf_string, 1, "Open ZAVO"},
                                           {platform::k_mf_separator, 0, ""},
                                           {platform::k_mf_string, 2, "Exit"}}));

  // The icon: added with version 4, the startup tooltip, registered on the first attempt.
  auto shown = tray.shown_icon(host->window(), 1);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->size, 976u);
  // Under version 4 the shell shows the standard tooltip only if the show-tip flag is set, so the
  // tip flag alone would not be enough.
  EXPECT_EQ(shown->flags, platform::k_nif_message | platform::k_nif_icon | platform::k_nif_tip |
                              platform::k_nif_showtip);
  EXPECT_EQ(shown->callback_message, 0x8001u);
  EXPECT_EQ(shown->icon, host->icon());
  // The two escaped bytes are the UTF-8 form of the middle dot. The dashes stand where the frame
  // rate would be, as no mapping runs yet.
  EXPECT_EQ(tip_text(*shown), "ZAVO \xC2\xB7 Stopped \xC2\xB7 ---");
  ASSERT_EQ(calls_of(platform::k_nim_setversion).size(), 1u);
  EXPECT_EQ(calls_of(platform::k_nim_setversion)[0].data.version, 4u);
  EXPECT_EQ(messages("ready"),
            std::vector<std::string>{"native tray icon registered reason=startup attempt=1"});

  // The icon's colour bitmap held the rasterised pixels as alpha, red, green, blue words.
  const auto pixels = tray.icon_pixels(host->icon());
  ASSERT_EQ(pixels.size(), 32u * 32u);
  EXPECT_EQ(pixels[0], 0xFF000000u);
  // Pixel 1 is red 1, green 2, blue 3 and alpha 254, which packs to FE 01 02 03.
  EXPECT_EQ(pixels[1], 0xFE010203u);
  EXPECT_EQ(pixels[100], 0x9B64C82Cu);  // 100, 200, 300 mod 256 = 44, alpha 155

  EXPECT_NE(host->meter().window(), 0u);
  // Two timers and no others; the idle test below relies on nothing else waking the host.
  EXPECT_EQ(windows.timers(host->window()),
            (std::vector<std::uintptr_t>{k_maintenance_timer, k_meter_timer}));
}

TEST_F(Host, EachFailedCreationStepGivesItsErrorAndLeavesNothing) {
  // One way for creation to fail: `arrange` prepares the machine, `raster` replaces the image
  // source, and `error` is the exact text expected.
  struct Case {
    const char* what;
    std::function<void(ui::shell::test::TrayDesk&)> arrange;
    SvgRasterizer raster;
    std::string error;
  };
  const std::string invalid = platform::win32_error_text(1400);
  auto fault = [](sim::FaultOperation operation, std::uint64_t call) {
    // Captures by value, because the lambda is called after `fault` has returned. The number picks
    // which call of the operation fails, so "separator" lets the first menu item succeed and fails
    // the second.
    return [operation, call](ui::shell::test::TrayDesk& desk) {
      desk.machine.faults().fail(operation, call, 1400);
    };
  };
  const Case cases[] = {
      {"class", fault(sim::k_fault_register_class, 1), test_raster,
       "RegisterClassW failed: " + invalid},
      {"first message", fault(sim::k_fault_register_window_message, 1), test_raster,
       "RegisterWindowMessageW failed: " + invalid},
      {"second message", fault(sim::k_fault_register_window_message, 2), test_raster,
       "RegisterWindowMessageW failed: " + invalid},
      {"window", fault(sim::k_fault_create_window, 1), test_raster,
       "CreateWindowExW failed: " + invalid},
      {"third filter", fault(sim::k_fault_change_window_message_filter, 3), test_raster,
       "ChangeWindowMessageFilterEx failed: " + invalid},
      {"decode", [](ui::shell::test::TrayDesk&) {},
       [](std::string_view, std::int32_t, std::int32_t) -> Result<RgbaImage, SvgRasterFailure> {
         // The rasteriser reports an error here, while the next row returns an image without
         // pixels; the two lead to different texts.
         return fail(SvgRasterFailure::Decode);
       },
       "failed to decode the embedded tray icon"},
      {"no pixels", [](ui::shell::test::TrayDesk&) {},
       [](std::string_view, std::int32_t, std::int32_t) -> Result<RgbaImage, SvgRasterFailure> {
         return RgbaImage{};
       },
       "failed to rasterize the embedded tray icon"},
      {"no storage",
       [](ui::shell::test::TrayDesk& desk) { desk.tray.set_dib_without_storage(true); },
       test_raster, "tray icon bitmap has no pixel storage"},
      {"mask", fault(sim::k_fault_create_bitmap, 1), test_raster,
       "CreateBitmap failed: " + invalid},
      {"icon", fault(sim::k_fault_create_icon_indirect, 1), test_raster,
       "CreateIconIndirect failed: " + invalid},
      {"menu", fault(sim::k_fault_create_popup_menu, 1), test_raster,
       "CreatePopupMenu failed: " + invalid},
      {"separator", fault(sim::k_fault_append_menu, 2), test_raster,
       "AppendMenuW failed: " + invalid},
      {"sharing", fault(sim::k_fault_share_window, 1), test_raster,
       "Sharing the tray host window failed: " + invalid},
  };
  for (const Case& c : cases) {
    // Each on a machine of its own: a new process registers the class and the messages anew.
    ui::shell::test::TrayDesk desk;
    c.arrange(desk);
    auto made = create_tray_icon(
        desk.platform, [](TrayAction) {}, c.raster);
    ASSERT_FALSE(made) << c.what;
    EXPECT_EQ(made.error(), c.error) << c.what;
    // Whatever was built before the failing step has to be undone: no window, no live object and
    // no registered host window may remain.
    EXPECT_TRUE(desk.windows.windows().empty()) << c.what;
    EXPECT_EQ(desk.tray.live_objects(), 0u) << c.what;
    // Nothing was added; a host made before its sharing failed deletes the icon it never added.
    for (const auto& call : desk.tray.notify_calls()) {
      EXPECT_EQ(call.message, platform::k_nim_delete) << c.what;
    }
    EXPECT_EQ(tray_host_window(desk.windows), 0u) << c.what;
  }
}

// The class, the message identifiers, the host behind a window, the running host's window and
// the meter are kept per window manager: a second machine in this process makes its own host,
// its window procedure serves it, and its teardown leaves the first machine's host and meter.
TEST_F(Host, EachMachineOfTheProcessKeepsItsOwnRegistrations) {
  auto first = make();
  ASSERT_TRUE(first);
  ui::shell::test::TrayDesk other;
  std::vector<TrayAction> others;
  auto second = create_tray_icon(
      other.platform, [&](TrayAction action) { others.push_back(action); }, test_raster);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(tray_open_message_id(other.windows),
            *other.windows.register_window_message(k_tray_open_message));
  // Goes to the second machine's window, so that a procedure shared between the machines would
  // show up as an action in the wrong list.
  ASSERT_TRUE(
      other.windows.post_message((*second)->window(), tray_open_message_id(other.windows), 0, 0));
  // The fixture's pump() serves its own machine, so the second machine's queue is drained by hand.
  while (auto message = other.windows.peek_message(0, 0, 0, platform::k_pm_remove)) {
    other.windows.dispatch_message(*message);
  }
  EXPECT_EQ(others, std::vector<TrayAction>{TrayAction::Open});
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(tray_host_window(windows), first->window());
  EXPECT_EQ(tray_host_window(other.windows), (*second)->window());
  // Read before the second host goes, for comparison afterwards.
  const auto first_meter = taskbar_meter_rect(windows);
  ASSERT_TRUE(first_meter);
  EXPECT_TRUE(taskbar_meter_rect(other.windows));
  // A handle kept for the whole process would have followed the second's creation and teardown.
  second->reset();
  EXPECT_EQ(tray_host_window(other.windows), 0u);
  EXPECT_EQ(taskbar_meter_rect(other.windows), std::nullopt);
  EXPECT_EQ(taskbar_meter_rect(windows), first_meter);
  ASSERT_EQ(tray_host_window(windows), first->window());
  // The first host must still answer after the other's teardown, and the second list must not grow
  // when it does.
  ASSERT_TRUE(windows.post_message(tray_host_window(windows), tray_open_message_id(windows), 0, 0));
  pump();
  EXPECT_EQ(actions, std::vector<TrayAction>{TrayAction::Open});
  EXPECT_EQ(others, std::vector<TrayAction>{TrayAction::Open});
}

TEST_F(Host, ARefusedIconIsRetriedFastThenEveryHalfMinute) {
  // Refuses the icon from the first add onwards, including the one made during creation.
  machine.faults().fail_from(sim::k_fault_nim_add, 1, 1);
  auto host = make();
  ASSERT_TRUE(host);
  run_for(80000ms);
  // The pauses double from 250 ms to 8 s: 250, then 500 more gives 750, then 1000 more gives 1750,
  // up to 15750. After that an attempt follows after each 30 s, at 45750 and 75750.
  const std::vector<std::chrono::milliseconds> expected{250ms,  750ms,   1750ms,  3750ms,
                                                        7750ms, 15750ms, 45750ms, 75750ms};
  EXPECT_EQ(add_times, expected);
  const auto failed = messages("registration-failed");
  // One more than the add times, because the failed attempt at startup is logged but not among
  // them.
  ASSERT_EQ(failed.size(), 9u);
  EXPECT_EQ(failed[0], "reason=startup attempt=1");
  EXPECT_EQ(failed[1], "reason=startup attempt=2");
  EXPECT_EQ(failed[6], "reason=startup attempt=7");
  // The counter stops at 7, the last of the fast attempts, so the slow ones repeat that number.
  EXPECT_EQ(failed[8], "reason=startup attempt=7");
  EXPECT_EQ(messages("registration-recovery-loop"),
            std::vector<std::string>{"reason=startup fast_attempts=7 retry_ms=30000"});

  // The shell takes it again: the next attempt registers, then health checks every 5 s.
  machine.faults().clear();
  // The next slow attempt is due at 105750 and the run ends at 110000, so this covers the
  // registration but not yet the first health check at 110750.
  run_for(30000ms);
  EXPECT_EQ(messages("ready"),
            std::vector<std::string>{"native tray icon registered reason=startup attempt=7"});
  // The maintenance timer drives the retries too, so a difference is taken. From 110000 to 120000
  // the checks at 110750 and 115750 fall due, which makes two.
  const auto checks = timer_fires[k_maintenance_timer];
  run_for(10000ms);
  EXPECT_EQ(timer_fires[k_maintenance_timer] - checks, 2);
  // A health check is an icon modification, one for each of the two timer messages just counted.
  EXPECT_EQ(calls_of(platform::k_nim_modify).size(), 2u);
}

TEST_F(Host, ExplorerRestartRegistersAgainAndMakesANewMeter) {
  auto host = make();
  ASSERT_TRUE(host);
  const auto old_meter = host->meter().window();
  // Replaces the taskbar and returns the new one. The host learns of it through a message, so
  // nothing is registered again until the pump.
  const auto new_taskbar = tray.restart_explorer();
  pump();
  EXPECT_EQ(messages("taskbar-created"),
            std::vector<std::string>{
                "Explorer notification area was recreated; registering tray icon again"});
  // The first "ready" record is from startup, so the last one is read.
  EXPECT_EQ(messages("ready").back(),
            "native tray icon registered reason=taskbar-created attempt=1");
  EXPECT_TRUE(tray.shown_icon(host->window(), 1));
  EXPECT_NE(host->meter().window(), old_meter);
  ASSERT_TRUE(windows.window(host->meter().window()));
  // The meter is a child of the taskbar, so it has to be made again under the new one and not
  // merely shown.
  EXPECT_EQ(windows.window(host->meter().window())->parent, new_taskbar);
}

TEST_F(Host, TooltipNamesTheHeadlineAndTheMeter) {
  struct Case {
    MeterValues values;
    const char* tail;
  };
  // The rate is held between 0 and 999 and padded to three digits, so 1234 gives 999 and -3 gives
  // 000. Without a known rate or a running mapping, dashes appear. The last two rows have a known
  // rate of 60 and still show the error or stream-only text, so those flags outrank the number.
  const Case cases[] = {
      {{.frame_rate = 1234, .frame_rate_known = true, .mapping_running = true}, "999 FPS"},
      {{.frame_rate = -3, .frame_rate_known = true, .mapping_running = true}, "000 FPS"},
      {{.frame_rate = 60, .mapping_running = true}, "---"},
      {{.frame_rate = 60, .frame_rate_known = true}, "---"},
      {{.frame_rate = 60, .frame_rate_known = true, .mapping_running = true, .output_error = true},
       "Err"},
      {{.frame_rate = 60,
        .frame_rate_known = true,
        .mapping_running = true,
        .stream_only_without_local_rate = true},
       "nAn"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tray_tooltip_text("Running", c.values),
              std::string("ZAVO \xC2\xB7 Running \xC2\xB7 ") + c.tail);
  }

  // A change in the cell reaches the shown icon through the status message.
  auto host = make();
  ASSERT_TRUE(host);
  // The two feeders store their values and the host applies them when its message is pumped, so
  // the tooltip is read after the pump.
  post_tray_status(*host->status(), "Running");
  push_meter_values(*host->status(),
                    {.frame_rate = 1234, .frame_rate_known = true, .mapping_running = true});
  pump();
  EXPECT_EQ(tip_text(*tray.shown_icon(host->window(), 1)),
            "ZAVO \xC2\xB7 Running \xC2\xB7 999 FPS");

  // A long headline is cut at 127 units; the last unit stays the terminator.
  post_tray_status(*host->status(), std::string(200, 'h'));
  pump();
  const auto tip = tray.shown_icon(host->window(), 1)->tip;
  // The name, spaces and dot take 7 UTF-16 units, the dot counting as one, which leaves 127 - 7 =
  // 120 for the headline. The meter's part is cut off entirely.
  EXPECT_EQ(tip_text(*tray.shown_icon(host->window(), 1)),
            "ZAVO \xC2\xB7 " + std::string(120, 'h'));
  EXPECT_EQ(tip[126], u'h');
  EXPECT_EQ(tip[127], u'\0');
}

TEST_F(Host, StatusBeforeTheFirstRegistrationShowsOnTheAttemptThatSucceeds) {
  // Fails the startup attempt alone; the first retry 250 ms later succeeds.
  machine.faults().fail(sim::k_fault_nim_add, 1, 1);
  auto host = make();
  ASSERT_TRUE(host);
  post_tray_status(*host->status(), "Running");
  pump();
  // A status that arrives while the icon is absent must not turn into a modification of an icon
  // the shell does not have.
  EXPECT_TRUE(calls_of(platform::k_nim_modify).empty());
  EXPECT_FALSE(tray.shown_icon(host->window(), 1));
  run_for(250ms);
  ASSERT_TRUE(tray.shown_icon(host->window(), 1));
  // The registration takes its tooltip from the current status, not from the "Stopped" text that
  // creation began with.
  EXPECT_EQ(tip_text(*tray.shown_icon(host->window(), 1)), "ZAVO \xC2\xB7 Running \xC2\xB7 ---");
}

TEST_F(Host, ARefusedUpdateStartsAFreshRegistration) {
  auto host = make();
  ASSERT_TRUE(host);
  machine.faults().fail(sim::k_fault_nim_modify, 1, 1);
  // Long enough for the first health check, whose modification is refused. The new registration
  // follows within the same run and counts from attempt 1 again.
  run_for(5000ms);
  EXPECT_EQ(messages("icon-update-failed"),
            std::vector<std::string>{
                "reason=health-check; tray icon is unavailable; registering it again"});
  EXPECT_EQ(messages("ready").back(), "native tray icon registered reason=health-check attempt=1");
}

TEST_F(Host, ClicksAndRequestsBecomeActions) {
  auto host = make();
  ASSERT_TRUE(host);
  icon_event(*host, platform::k_nin_select);
  icon_event(*host, platform::k_nin_keyselect);
  icon_event(*host, platform::k_nin_select, 0, 2);  // another icon's
  icon_event(*host, 0x0200);                        // a mouse move
  // A click on the meter reaches the same callback as one on the icon, and gives the third Toggle.
  windows.dispatch_message({host->meter().window(), platform::k_wm_lbuttonup, 0, 0});
  pump();
  ASSERT_TRUE(windows.post_message(host->window(), tray_open_message_id(windows), 0, 0));
  pump();
  EXPECT_EQ(actions, (std::vector<TrayAction>{TrayAction::Toggle, TrayAction::Toggle,
                                              TrayAction::Toggle, TrayAction::Open}));
  const auto records = logs::logged("tray", "action", mark);
  // Four actions but three records: the meter's click is not logged under this stage.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].message, "toggle event=0x0400");
  EXPECT_EQ(records[1].message, "toggle event=0x0401");
  EXPECT_EQ(records[2].message, "external open request");
}

TEST_F(Host, TheMenuOpensAtTheMeterTheIconOrTheShellsPoint) {
  auto host = make();
  ASSERT_TRUE(host);
  const std::uint32_t flags =
      platform::k_tpm_returncmd | platform::k_tpm_bottomalign | platform::k_tpm_rightbutton;

  // A right click on the meter: the menu's bottom-left corner at the meter's top-left.
  tray.choose_menu_command(k_menu_exit);
  windows.dispatch_message({host->meter().window(), platform::k_wm_rbuttonup, 0, 0});
  pump();
  // The icon's context menu at the centre of its rectangle, or, when that cannot be read, at
  // the point the shell gave (signed words).
  tray.set_icon_rect(platform::ScreenRect{1800, 1050, 1825, 1091});
  // The rectangle's centre is rounded down: (1800 + 1825) / 2 gives 1812 and (1050 + 1091) / 2
  // gives 1070.
  tray.choose_menu_command(k_menu_open);
  icon_event(*host, platform::k_wm_contextmenu);
  tray.set_icon_rect(std::nullopt);
  // The low word 0xFFEC is -20 as a signed value and the high word 0x0400 is 1024. Read as
  // unsigned, x would be 65516, which is wrong for monitors left of the primary.
  icon_event(*host, platform::k_wm_contextmenu, 0x0400FFECu);
  EXPECT_EQ(tray.menu_tracks(),
            (std::vector<sim::SimMenuTrack>{{host->menu(), flags, 1622, 1040, host->window()},
                                            {host->menu(), flags, 1812, 1070, host->window()},
                                            {host->menu(), flags, -20, 1024, host->window()}}));
  EXPECT_EQ(actions, (std::vector<TrayAction>{TrayAction::Quit, TrayAction::Open}));
  // Windows needs a menu's owner in the foreground, or the menu does not close when the user
  // clicks elsewhere.
  EXPECT_EQ(windows.foreground_window(), host->window());
  // Focus goes back to the notification area after each of the three menus, the dismissed one
  // included.
  EXPECT_EQ(calls_of(platform::k_nim_setfocus).size(), 3u);
  EXPECT_EQ(messages("menu"), (std::vector<std::string>{"exit", "open"}));
}

TEST_F(Host, IdleHalfMinuteWakesTheHostOnlyForItsTwoTimers) {
  auto host = make();
  ASSERT_TRUE(host);
  pump();
  // Clears what creation left behind, so that the count covers the idle time alone.
  other_messages = 0;
  run_for(30000ms);
  // 60 messages in 30 s is one per 500 ms for the meter; the 6 of the maintenance timer are one
  // per 5 s.
  EXPECT_EQ(timer_fires[k_meter_timer], 60);
  EXPECT_EQ(timer_fires[k_maintenance_timer], 6);
  EXPECT_EQ(other_messages, 0);
  // Nothing changed, so the meter never painted again.
  EXPECT_EQ(tray.invalidations(host->meter().window()), 0u);
}

TEST_F(Host, TeardownRemovesEverythingAndSilencesTheFeeders) {
  auto host = make();
  ASSERT_TRUE(host);
  const auto window = host->window();
  // Taken before the reset because feeders may go on using the cell after the host has gone.
  auto cell = host->status();
  host.reset();
  EXPECT_FALSE(tray.shown_icon(window, 1));
  EXPECT_TRUE(windows.windows().empty());
  EXPECT_EQ(tray.live_objects(), 0u);
  EXPECT_EQ(tray_host_window(windows), 0u);
  EXPECT_EQ(taskbar_meter_rect(windows), std::nullopt);
  // Teardown sets the stored window to 0, which tells the feeders that there is nobody to post to.
  EXPECT_EQ(cell->lock()->host_window, 0u);
  post_tray_status(*cell, "Running");
  // The late status must leave the queue empty instead of posting to a destroyed window.
  EXPECT_FALSE(windows.peek_message(0, 0, 0, platform::k_pm_remove));
}

TEST_F(Host, TheMeterGoesAfterTheHostWindowAndIsForgottenBeforeItsWindowGoes) {
  auto host = make();
  ASSERT_TRUE(host);
  // Both handles are read first, since the host can no longer be asked after the reset.
  const auto window = host->window();
  const auto meter = host->meter().window();
  ASSERT_TRUE(taskbar_meter_rect(windows));
  // The teardown's second window destruction, the meter's, is refused: the host window has gone
  // by then, and the meter is no longer the one `taskbar_meter_rect` reads.
  machine.faults().fail(sim::k_fault_destroy_window, 2, 5);
  host.reset();
  // These two checks prove the order: had the meter gone first, the refused second destruction
  // would have been the host window's, and the answers would be swapped.
  EXPECT_FALSE(windows.is_window(window));
  EXPECT_TRUE(windows.is_window(meter));
  EXPECT_EQ(taskbar_meter_rect(windows), std::nullopt);
  // The refusal applied to one call, so the leftover meter window can now be destroyed.
  ASSERT_TRUE(windows.destroy_window(meter));
}

}  // namespace
}  // namespace zavo::win32_flyout
