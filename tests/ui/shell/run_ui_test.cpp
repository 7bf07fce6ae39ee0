// The tray UI's run on the simulated machine with a fake toolkit: what stands when the window is
// made and when the loop runs, the start's failures and what they leave behind, the quit and its
// saved drafts, a failing loop during a mapping, and the UI timer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/document.h"
#include "config/profile_operations.h"
#include "config/signals.h"
#include "config/store.h"
#include "config/store_paths.h"
#include "controller/controller.h"
#include "diagnostics/record.h"
#include "diagnostics/report.h"
#include "diagnostics/writer.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_tray.h"
#include "platform/sim/sim_window_manager.h"
#include "support/controller_fakes.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/session_fixture.h"
#include "ui/logic/view_rules.h"
#include "ui/shell/controller_bench.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/fake_ui_toolkit.h"
#include "ui/shell/run_ui.h"
#include "ui/shell/tray/launch_broker.h"
#include "win32_flyout/tray_host.h"

namespace zavo::ui::shell {
namespace {

namespace sim = platform::sim;
using namespace std::chrono_literals;
using controller::testing::FakeDesktop;
using controller::testing::k_powershell;
using controller::testing::k_script;
using platform::RunRequest;
using sim::ScriptedRun;
using win32_flyout::TrayAction;

// Follows the LOCALAPPDATA of this file's machine, the value that the failed-start test puts back
// after each case.
constexpr const char* k_store = "C:\\Users\\user\\AppData\\Local\\ZAVO\\config-profiles-v1.json";

// Each test calls run(), which blocks until the loop's script returns. What needs a live window is
// checked inside the script, and what must be left behind or cleaned up is checked after run() has
// returned.
class RunUi : public ::testing::Test, public mapping::fakes::SessionBench {
 public:
  void SetUp() override {
    config::testing::start_logging();
    tray.set_up_taskbar({{0, 1040, 1920, 1080}, 1700, 96, sim::k_sim_dpi_system_aware, true});
    machine.files().put_file(k_script, "# manager");
    // Answers for the script that manages the streaming hosts. The arguments are read by position,
    // the action at 8 and the port at 14, so a change in the order of the command line has to be
    // repeated here.
    machine.programs().script(k_powershell, [this](const RunRequest& request) {
      const std::string& action = request.arguments.at(8);
      if (action == "StopAll") {
        // Lets a test look at the state of things at the very moment the hosts are stopped. It is
        // empty unless a test sets it.
        if (on_stop_all) on_stop_all();
        return Result<ScriptedRun, platform::Win32Error>(
            ScriptedRun{{0, "{\"ok\":true}", "", false}, 1s});
      }
      // Every other action succeeds and reports back the port it was given, as a started host
      // would.
      const std::string& port = request.arguments.at(14);
      return Result<ScriptedRun, platform::Win32Error>(
          ScriptedRun{{0, "{\"ok\":true,\"port\":" + port + ",\"pid\":7}", "", false}, 1s});
    });
    // Copies the context that the run hands to its handlers. A test that runs several times gets
    // the newest one, because emplace replaces the old value.
    parts.registered = [this](const UiHandlerContext& given) { context.emplace(given); };
    // Records the action and lets Quit end the loop; other actions have no further effect here.
    parts.tray_action = [this](const UiHandlerContext& given, TrayAction action) {
      actions.push_back(action);
      if (action == TrayAction::Quit) given.loop->quit();
    };
    parts.feed_meter = [this](const WeakWindow&, TrayStatusCell&) { ++meter_feeds; };
  }

  // Takes the host lock first and moves it into run_ui, which holds it from then on. A claim that
  // fails and a lock that is already taken give the same error. The listeners are ended whether or
  // not the run succeeded.
  Status<> run(bool open) {
    auto lock = config::claim_tray_host_lock(*machine.platform().kernel);
    if (!lock || !*lock) return fail("the host lock is taken");
    auto ran = run_ui(machine.platform(), std::move(**lock), open,
                      controller::ControllerServices{services, desktop.starter(), nullptr}, toolkit,
                      parts);
    end_listeners();
    return ran;
  }
  // The run's listener threads, which the program never joins, end here before the machine goes.
  void end_listeners() { config::end_listeners(*machine.platform().kernel); }

  // A named kernel object exists as long as something holds it open, so false after a run means
  // that the lock was let go.
  bool host_lock_held() { return machine.kernel().exists(config::k_tray_host_lock_name); }
  // Asks for the host window first: without one there is no icon to look up, and the answer is
  // false.
  bool icon_shown() {
    const auto host = win32_flyout::tray_host_window(windows);
    return host != 0 && tray.shown_icon(host, win32_flyout::k_tray_icon_id).has_value();
  }
  // Null once the run has let go of its window, so a test may use it inside the loop's script but
  // not after run().
  std::shared_ptr<QuickAccessWindowModel> model() { return toolkit.model.lock(); }

  // Turns the loop, with the sim's queue of this thread, until `done` holds; false after 20 s.
  bool pump_until(const std::function<bool()>& done) {
    // Both queues are served on every try, because results from other threads arrive through the
    // loop while tray messages arrive through the window queue. Waiting without turning them would
    // never see the change.
    return zavo::testing::eventually(
        [&] {
          toolkit.ui_loop->run_turn();
          drain_windows();
          return done();
        },
        20s, 2ms);
  }
  void drain_windows() {
    while (auto message = windows.peek_message(0, 0, 0, platform::k_pm_remove))
      (void)windows.dispatch_message(*message);
  }
  // The active profile as stored.
  config::ActiveProfileConfig stored() {
    auto paths = config::config_store_paths(machine.platform());
    auto active = config::load_active_profile_config(machine.platform(), *paths);
    EXPECT_TRUE(active.has_value()) << (active ? "" : active.error());
    return active.value_or(config::ActiveProfileConfig{});
  }

  config::ConfigStorePaths paths() { return *config::config_store_paths(machine.platform()); }

  // References into the machine's own parts. `windows` has to be declared before `toolkit`, whose
  // initializer uses it.
  sim::SimWindowManager& windows = machine.extension<sim::SimWindowManager>();
  sim::SimInput& input = machine.extension<sim::SimInput>();
  sim::SimTray& tray = machine.extension<sim::SimTray>();
  FakeDesktop desktop;
  test::FakeUiToolkit toolkit{windows};
  RunUiParts parts;
  // Empty until the handlers of the first run are registered, so read it no earlier than in the
  // loop's script.
  std::optional<UiHandlerContext> context;
  std::vector<TrayAction> actions;
  int meter_feeds = 0;
  std::function<void()> on_stop_all;
};

TEST_F(RunUi, AStartMakesEverythingInOrderAndTheLoopRunsLast) {
  // Filled while the window is being made and compared after the run, to show what stood before
  // the window and what did not yet.
  struct AtWindow {
    bool shutdown_listener = false;
    std::size_t hooks = 0;
  } at_window;
  toolkit.on_make_window = [&] {
    at_window.shutdown_listener = machine.kernel().exists(config::k_shutdown_event_name);
    at_window.hooks = input.hooks_installed();
  };
  std::int64_t groups_at_first_frame = 0;
  toolkit.on_window = [&](test::SimUiWindow& window) {
    window.on_grab = [&] {
      // Keeps the value of the first frame grabbed, with 0 meaning that none was seen. The limit
      // of 16 must be set by then, or the first picture would be drawn with the wrong one.
      if (groups_at_first_frame == 0) groups_at_first_frame = model()->max_mapping_groups();
    };
  };
  toolkit.ui_loop->script = [&](test::FakeUiLoop& loop) -> Status<> {
    EXPECT_EQ(toolkit.calls, (std::vector<std::string>{"backend", "window"}));
    // The hook count was 0 when the window was made and is 1 here, so the hook is installed
    // between the window and the loop.
    EXPECT_EQ(input.hooks_installed(), 1u);
    EXPECT_TRUE(icon_shown());
    EXPECT_TRUE(machine.kernel().exists(config::k_config_reload_event_name));
    // The controller works on its own thread and may not be up when the loop begins, so this waits
    // instead of checking once.
    EXPECT_TRUE(pump_until([&] { return desktop.running.load(); })) << "the controller runs";
    EXPECT_TRUE(context.has_value());
    EXPECT_EQ(model()->max_mapping_groups(), 16);
    EXPECT_EQ(model()->group_count(), 1);
    EXPECT_FALSE(model()->config_invalid());
    // The first discovery was asked for: the displays arrive once the loop turns.
    EXPECT_TRUE(pump_until(
        [&] { return !lock_display_metadata(*context->state.display_metadata)->entries.empty(); }));
    // The handlers are in place.
    model()->hide_window();
    // A call that reached the fake window proves that the model's event is connected to a handler.
    EXPECT_EQ(toolkit.window.lock()->calls.back(), "hide");
    loop.quit();
    return {};
  };
  auto ran = run(true);
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(toolkit.ui_loop->runs, 1);
  // The listener for the shutdown event must come before the window, so that a request to end is
  // not missed while the window is being made.
  EXPECT_TRUE(at_window.shutdown_listener);
  EXPECT_EQ(at_window.hooks, 0u);
  EXPECT_EQ(groups_at_first_frame, 16);
  EXPECT_EQ(input.hooks_installed(), 0u);
  EXPECT_FALSE(icon_shown());
  EXPECT_FALSE(host_lock_held());
  EXPECT_FALSE(desktop.running.load());
}

// The flags `open` and `intro_disabled` go into the run; `shown` and `intro` are what the window
// must then show.
struct OpenCase {
  const char* name;
  bool open;
  bool intro_disabled;
  bool shown;
  bool intro;
};

TEST_F(RunUi, TheOpenFlagShowsTheFlyoutBeforeTheLoopWithTheIntroOnlyWhenNotTurnedOff) {
  const OpenCase cases[] = {
      {"open", true, false, true, true},
      {"open, intro turned off", true, true, true, false},
      {"background", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written for every case, also when it is false, because the cases share one machine and the
    // store keeps the value of the case before.
    ASSERT_TRUE(config::set_launch_intro_disabled(machine.platform(), paths(), c.intro_disabled));
    bool shown = false;
    bool intro = false;
    bool pending = false;
    toolkit.ui_loop->script = [&](test::FakeUiLoop& loop) -> Status<> {
      // Copied out while the loop runs, since the window and its model are gone when run()
      // returns.
      shown = toolkit.window.lock()->visible();
      intro = model()->launch_intro_visible();
      pending = context->values.launch_intro_pending->load();
      loop.quit();
      return {};
    };
    ASSERT_TRUE(run(c.open).has_value());
    EXPECT_EQ(shown, c.shown);
    // With the flyout opened, the intro plays unless it was turned off; a background start shows
    // neither.
    EXPECT_EQ(intro, c.intro);
    // Taken by the first show, so that a later opening plays none.
    EXPECT_EQ(pending, !c.open && !c.intro_disabled);
  }
}

// Without a stand-in the flyout shows the address the machine's adapters give.
TEST_F(RunUi, TheShownFlyoutReadsItsLanAddressFromTheMachinesAdapters) {
  // A connected adapter with both an address of its own and a gateway. The window must show the
  // adapter's address and not the gateway's.
  platform::NetworkAdapter adapter;
  adapter.oper_status = platform::k_if_oper_status_up;
  adapter.if_type = platform::k_if_type_ethernet;
  adapter.ipv4_metric = 25;
  adapter.physical_address_length = 6;
  adapter.unicast_addresses = {
      {{16, platform::k_af_inet, {10, 0, 0, 5}}, platform::k_ip_dad_state_preferred}};
  adapter.gateways = {{16, platform::k_af_inet, {10, 0, 0, 1}}};
  // The adapters must be in place before the run, because the flyout is shown before the loop's
  // script starts.
  machine.extension<platform::sim::SimNetwork>().set_adapters({adapter});
  std::string shown;
  toolkit.ui_loop->script = [&](test::FakeUiLoop& loop) -> Status<> {
    shown = std::string(model()->lan_endpoint_text());
    loop.quit();
    return {};
  };
  ASSERT_TRUE(run(true).has_value());
  EXPECT_EQ(shown, "10.0.0.5");
}

TEST_F(RunUi, LoginAutoMapWaitsOnlyForAQuietStart) {
  // The automatic mapping waits only when neither a launcher's marker nor the open flag is
  // present. Each of the last two cases has one of them and must leave nothing pending.
  struct Case {
    const char* name;
    bool marker_held;
    bool open;
    bool pending;
  };
  const Case cases[] = {
      {"background, no marker", false, false, true},
      {"background, a launcher holds the marker", true, false, false},
      {"open", false, true, false},
  };
  // Set once for all cases, so the switch is shown as on in each of them, even where this start
  // does not map.
  ASSERT_TRUE(config::set_auto_map_on_login(machine.platform(), paths(), true));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop body, so the mutex lives through this case's run and is released
    // before the next case, which must not find it.
    std::unique_ptr<platform::NamedMutex> marker;
    if (c.marker_held) {
      auto created = machine.platform().kernel->create_mutex(k_launch_marker_name);
      ASSERT_TRUE(created.has_value());
      marker = std::move(created->object);
    }
    bool pending = false;
    bool switch_shown = false;
    toolkit.ui_loop->script = [&](test::FakeUiLoop& loop) -> Status<> {
      pending = context->values.login_auto_map_pending->load();
      // What the switch shows comes from the stored preference and must not be mixed up with
      // whether this start has a mapping pending.
      switch_shown = model()->map_on_login_enabled();
      loop.quit();
      return {};
    };
    ASSERT_TRUE(run(c.open).has_value());
    EXPECT_EQ(pending, c.pending);
    EXPECT_TRUE(switch_shown);
  }
}

TEST_F(RunUi, AnInvalidStoreStartsWithOneDefaultGroupAndSaysWhy) {
  machine.files().put_file(k_store, "{ not json");
  auto paths_now = paths();
  // Takes the expected text from the loader itself, so the check holds when the wording of the
  // parser changes.
  auto expected = config::load_active_profile_config(machine.platform(), paths_now);
  ASSERT_FALSE(expected.has_value());
  toolkit.ui_loop->script = [&](test::FakeUiLoop& loop) -> Status<> {
    EXPECT_TRUE(model()->config_invalid());
    EXPECT_EQ(model()->config_error_text(), expected.error());
    EXPECT_EQ(model()->group_count(), 1);
    // The fallback copy must not turn on an automatic mapping that could not be read from the
    // store.
    EXPECT_FALSE(model()->map_on_login_enabled());
    EXPECT_TRUE(context->values.launch_intro_pending->load());
    auto drafts = lock_group_drafts(*context->state.group_drafts);
    EXPECT_EQ(drafts->drafts.size(), 1u);
    auto revision = lock_config_profile_revision(*context->state.config_profile_revision);
    // The fallback goes by "default" at revision 0, which does not claim to be any revision read
    // from the file.
    EXPECT_EQ(revision->id, "default");
    EXPECT_EQ(revision->revision, 0u);
    loop.quit();
    return {};
  };
  ASSERT_TRUE(run(false).has_value());
  // Nothing was saved over the file the user has.
  EXPECT_EQ(machine.files().contents(k_store), "{ not json");
}

// A store that is only busy at the start (another process holds its lock): the start waits for
// it once, the window says it is in use and never invalid, a save of the fallback copy is
// refused with that text, and the store loads at the next save once the lock is free.
TEST_F(RunUi, AStoreBusyAtTheStartIsNotInvalidAndLoadsOnceItAnswers) {
  // Read before the lock is taken. Its revision is the base for the count at the end of the test.
  config::ActiveProfileConfig saved = stored();
  // A second process on the same machine, so that the lock is held by somebody other than the
  // program under test.
  auto& holder = machine.start_process();
  std::promise<void> taken;
  std::promise<void> done;
  // The lock is taken and let go on this same thread, as a mutex belongs to the thread that took
  // it. `held` lives until `done` is set and the function returns.
  std::thread holding([&] {
    auto held = config::acquire_config_profiles_lock(holder.platform());
    EXPECT_TRUE(held);
    taken.set_value();
    done.get_future().wait();
  });
  // Without this wait the run could get to the store before the other process holds it.
  taken.get_future().wait();
  const std::string in_use(config::k_store_in_use_message);
  // Simulated time, so the limit below measures the waits the program asked for and not how fast
  // the test runs.
  const platform::Instant began = machine.platform().clock->now();
  toolkit.ui_loop->script = [&](test::FakeUiLoop& loop) -> Status<> {
    // One 2 s wait and the start's own polls; a second wait would reach 4 s.
    EXPECT_LT(machine.platform().clock->now() - began, 4s) << "one store wait for the start";
    EXPECT_TRUE(pump_until(
        [&] { return !lock_display_metadata(*context->state.display_metadata)->entries.empty(); }));
    // The flag also stands for "busy" here, so that saves are held back. The error text is what
    // tells a busy store from a damaged one.
    EXPECT_TRUE(model()->config_invalid()) << "nothing is saved from the fallback copy";
    EXPECT_EQ(model()->config_error_text(), in_use);
    EXPECT_EQ(model()->status_detail().find("invalid"), std::string::npos)
        << model()->status_detail();
    // Called on the spot, so both guards end with it. The loop is turned again below, and the
    // tasks it runs must be able to take the drafts.
    auto refused = [&] {
      auto metadata = lock_display_metadata(*context->state.display_metadata);
      auto drafts = lock_group_drafts(*context->state.group_drafts);
      return save_group_drafts(*model(), metadata->entries, drafts->drafts, 0, *context);
    }();
    EXPECT_EQ(refused ? std::string("saved") : refused.error(), in_use);
    done.set_value();
    // After the join the lock is surely free, so the wait that follows depends on the program
    // alone.
    holding.join();
    // The refused save asked for the store, which answers now.
    EXPECT_TRUE(pump_until([&] { return !model()->config_invalid(); }));
    EXPECT_FALSE(model()->config_store_busy());
    EXPECT_EQ(model()->config_error_text(), "");
    loop.quit();
    return {};
  };
  ASSERT_TRUE(run(false).has_value());
  // One step above the revision at the beginning: the refused save wrote nothing, and the
  // shutdown's save went through once.
  EXPECT_EQ(stored().revision, saved.revision + 1) << "the shutdown saved the loaded copy once";
}

// A start step that fails: its error comes back, and what was made before it is released, the
// window after the hook and the host lock last.
TEST_F(RunUi, AFailedStartStepReleasesWhatWasMadeThenTheLock) {
  // `arrange` breaks a single step of the start. `window_made` tells whether that step comes after
  // the window, in which case the window has to be released too.
  struct Case {
    const char* name;
    std::function<void(RunUi&)> arrange;
    std::string error;
    bool window_made;
  };
  const std::vector<Case> cases = {
      {"no LOCALAPPDATA",
       [](RunUi& t) {
         t.machine.main_process().environment().set_variable("LOCALAPPDATA", std::nullopt);
       },
       "LOCALAPPDATA is not available", true},
      {"the hook",
       [](RunUi& t) { t.machine.faults().fail(sim::k_input_install_mouse_hook, 1, 1428); },
       platform::win32_error_text(1428), true},
      {"the tray icon",
       [](RunUi& t) {
         t.toolkit.rasterizer =
             [](std::string_view, std::int32_t,
                std::int32_t) -> Result<win32_flyout::RgbaImage, win32_flyout::SvgRasterFailure> {
           return fail(win32_flyout::SvgRasterFailure::Decode);
         };
       },
       win32_flyout::k_icon_decode_failed, true},
      {"the toolkit's backend", [](RunUi& t) { t.toolkit.backend_error = "no backend"; },
       "no backend", false},
  };
  // Kept to undo the icon case, which replaces the function for good.
  const auto plain_picture = toolkit.rasterizer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunUi& t = *this;
    c.arrange(t);
    struct AtRelease {
      bool released = false;
      // Starts at a count that the check below would reject, so a 0 has to come from the release
      // itself.
      std::size_t hooks = 99;
      bool lock_held = false;
    } at_release;
    toolkit.on_window = [&](test::SimUiWindow& window) {
      // Looks at the state at the moment the window goes: the hook must be out already, while the
      // lock must still be held so that no second host can start during the cleanup.
      window.on_release = [&] { at_release = {true, input.hooks_installed(), host_lock_held()}; };
    };
    auto ran = run(false);
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error(), c.error);
    // A failed step ends the start before the loop is entered.
    EXPECT_EQ(toolkit.ui_loop->runs, 0);
    EXPECT_EQ(at_release.released, c.window_made);
    if (c.window_made) {
      EXPECT_EQ(at_release.hooks, 0u);
      EXPECT_TRUE(at_release.lock_held);
    }
    EXPECT_EQ(input.hooks_installed(), 0u);
    EXPECT_FALSE(icon_shown());
    EXPECT_FALSE(host_lock_held());
    EXPECT_FALSE(desktop.running.load());
    // Back to a working machine for the next case.
    machine.main_process().environment().set_variable("LOCALAPPDATA",
                                                      "C:\\Users\\user\\AppData\\Local");
    // The hook's fault was meant for one call and needs no undoing, but the other changes would
    // stay and fail the next case for the wrong reason.
    toolkit.rasterizer = plain_picture;
    toolkit.backend_error.reset();
  }
}

TEST_F(RunUi, QuitFromTheTrayMenuSavesTheEditsJoinsTheControllerRemovesTheIconThenTheLock) {
  // Two observers write here, the stop of the hosts and the release of the window, so the order of
  // the entries is the order of the shutdown.
  std::vector<std::string> journal;
  toolkit.on_window = [&](test::SimUiWindow& window) {
    window.on_release = [&] {
      journal.push_back(std::string("window released; icon ") + (icon_shown() ? "on" : "off") +
                        "; lock " + (host_lock_held() ? "held" : "free"));
    };
  };
  toolkit.ui_loop->script = [&](test::FakeUiLoop&) -> Status<> {
    // Once the displays are known, an edit that was never saved, then Exit from the icon's menu.
    EXPECT_TRUE(pump_until(
        [&] { return !lock_display_metadata(*context->state.display_metadata)->entries.empty(); }));
    // Changes the window without any event that would save it. Only the save on quitting can bring
    // it into the store.
    model()->set_group_static_refresh(true);
    // Reads the store at the moment of the stop, which tells whether the save came before the
    // controller's shutdown or after it.
    on_stop_all = [&] {
      journal.push_back(
          std::string("controller stops; edit ") +
          (stored().config.groups.at(0).rendering.static_refresh ? "saved" : "unsaved"));
    };
    // The choice is set before the message, because the menu opens while the message is handled.
    // The message carries the icon's id in the upper 16 bits and the context menu event in the
    // lower ones, as the shell packs them.
    tray.choose_menu_command(win32_flyout::k_menu_exit);
    (void)windows.dispatch_message({win32_flyout::tray_host_window(windows),
                                    win32_flyout::k_wm_tray_icon, 0,
                                    static_cast<std::intptr_t>(win32_flyout::k_tray_icon_id << 16 |
                                                               platform::k_wm_contextmenu)});
    EXPECT_TRUE(pump_until([&] { return toolkit.ui_loop->quit_asked(); }));
    return {};
  };
  ASSERT_TRUE(run(false).has_value());
  EXPECT_EQ(actions, (std::vector<TrayAction>{TrayAction::Quit}));
  EXPECT_TRUE(stored().config.groups.at(0).rendering.static_refresh);
  // The controller also stops every streaming host when it starts; the last stop is its
  // shutdown's.
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[journal.size() - 2], "controller stops; edit saved");
  // The icon is already off when the window goes, and the lock is still held; it is free once the
  // run has returned.
  EXPECT_EQ(journal.back(), "window released; icon off; lock held");
  EXPECT_FALSE(desktop.running.load());
  EXPECT_FALSE(host_lock_held());
}

TEST_F(RunUi, TheUiTimerFeedsTheMeterEvery250MillisecondsWhileTheFlyoutIsHidden) {
  // Takes the place of the fixture's counter: it still counts, and also pushes a reading as the
  // real feed would.
  parts.feed_meter = [this](const WeakWindow&, TrayStatusCell& cell) {
    ++meter_feeds;
    win32_flyout::push_meter_values(
        cell, {.frame_rate = 60, .frame_rate_known = true, .mapping_running = true});
  };
  std::u16string tip;
  toolkit.ui_loop->script = [&](test::FakeUiLoop& loop) -> Status<> {
    // 120 steps of 250 ms make 30 s of simulated time, with one feed expected at each step.
    // Turning the loop after every step lets the timer fire before time moves on.
    for (int i = 0; i < 30 * 4; ++i) {
      loop.advance(250ms);
      loop.run_turn();
    }
    EXPECT_FALSE(toolkit.window.lock()->visible());
    EXPECT_EQ(input.hooks_installed(), 1u);
    // What the feed stored reaches the tray host, which shows it in the icon's tooltip.
    drain_windows();
    if (auto icon =
            tray.shown_icon(win32_flyout::tray_host_window(windows), win32_flyout::k_tray_icon_id))
      tip = icon->tip.data();
    loop.quit();
    return {};
  };
  ASSERT_TRUE(run(false).has_value());
  EXPECT_EQ(meter_feeds, 120);
  // The rate of 60 is padded to three digits. "Stopped" does not follow the feed, which claims a
  // running mapping; no mapping was started in this run.
  EXPECT_EQ(tip, u"ZAVO \u00B7 Stopped \u00B7 060 FPS");
}

TEST_F(RunUi, AFailingLoopStillSavesTheDraftsAndStopsTheMappingBeforeItsErrorComesBack) {
  toolkit.ui_loop->script = [&](test::FakeUiLoop&) -> Status<> {
    // One stream-only group sized against the first display, started from the window.
    EXPECT_TRUE(pump_until(
        [&] { return !lock_display_metadata(*context->state.display_metadata)->entries.empty(); }));
    test::show_stream_only_draft(*model(), context->state);
    model()->start_mapping_requested();
    EXPECT_TRUE(pump_until([&] { return model()->status_headline() == "Running"; }))
        << model()->status_headline() << " / " << model()->error_text();
    // Both have to exist here, or their absence after the run would not prove that the mapping was
    // taken down.
    EXPECT_TRUE(gate_exists());
    EXPECT_TRUE(displays.device_exists());
    // An edit made while it runs, never saved by a handler.
    model()->set_group_static_refresh(true);
    // Leaves the loop with an error and without a quit, so the cleanup has to happen on the
    // failing path as well.
    return fail("the event loop broke");
  };
  auto ran = run(false);
  ASSERT_FALSE(ran.has_value());
  // The loop's own error must come through unchanged, although a save and a stop take place after
  // it.
  EXPECT_EQ(ran.error(), "the event loop broke");
  EXPECT_FALSE(gate_exists());
  EXPECT_FALSE(displays.device_exists());
  EXPECT_TRUE(stored().config.groups.at(0).rendering.static_refresh);
  EXPECT_FALSE(desktop.running.load());
  EXPECT_EQ(input.hooks_installed(), 0u);
  EXPECT_FALSE(icon_shown());
  EXPECT_FALSE(host_lock_held());
}

// What the window shows after each change, read as its user reads it: the status panel's
// headline and detail, the meter's spoken text, the drop-downs' shown entries, the tiles and the
// preview, the diagnostics page the error card opens, and what the quit left in the store.
class AfterChange : public RunUi {
 public:
  struct Case {
    const char* sequence;
    // The store the run starts from, and whatever else the run needs before it starts.
    std::function<void(AfterChange&)> arrange;
    bool open = false;
    // On the loop once the displays are known: the change, then what the window shows.
    std::function<void(AfterChange&)> change;
    // After the quit.
    std::function<void(AfterChange&)> after = [](AfterChange&) {};
  };

  // A store of `profiles`, the first one active.
  void store(std::vector<config::ConfigProfile> profiles) {
    config::ConfigProfiles all;
    all.active_profile = profiles.front().id;
    all.profiles = std::move(profiles);
    machine.files().put_file(k_store, config::render_config_profiles(all));
  }
  // Needs at least one group. The selection is read from `app.groups`, since the parameter has
  // been moved from by then. Every profile starts at revision 1.
  static config::ConfigProfile profile(std::string id, std::vector<config::GroupConfig> groups) {
    config::AppConfig app = config::default_app_config();
    app.groups = std::move(groups);
    app.selected_group_id = app.groups.front().id;
    return {std::move(id), 1, std::move(app)};
  }
  static config::GroupConfig mirror(std::uint32_t id, std::optional<std::string> target,
                                    std::optional<std::string> reference) {
    config::GroupConfig group;
    group.id = id;
    group.route.value = config::GroupRouteConfig::Mirror{std::move(target)};
    // Without a reference the group keeps its default source, which stands for a store that has
    // none saved.
    if (reference) {
      group.reference_source =
          config::ReferenceSource{config::ReferenceSource::Display{std::move(*reference)}};
    }
    return group;
  }
  // 1920 x 1080 at 15.6 inches.
  static config::GroupConfig stream(std::uint32_t id, std::string reference) {
    // Built as a mirror group to get the reference, after which the route is replaced, so no
    // target is left over.
    config::GroupConfig group = mirror(id, std::nullopt, std::move(reference));
    config::StoredStreamScreenConfig screen;
    screen.width = 1920;
    screen.height = 1080;
    screen.diagonal_inches = 15.6;
    screen.refresh_millihz = 60000;
    screen.aspect_ratio = {16, 9};
    group.route.value = config::GroupRouteConfig::StreamOnly{screen};
    return group;
  }

  // Known before the run, so a store can be written with it. The name, in contrast, comes from the
  // display list and needs a finished discovery.
  std::string display_id(std::size_t i) { return target(i); }
  std::string display_name(std::size_t i) {
    auto metadata = lock_display_metadata(*context->state.display_metadata);
    for (const auto& entry : metadata->entries) {
      if (entry.id == display_id(i)) return entry.name;
    }
    // Gives a wrong display a readable text in the failed check.
    return "(not listed)";
  }
  std::string shown_target() {
    const auto& labels = model()->target_screen_choices();
    // An index of -1, meaning no choice, becomes a huge number when made unsigned, so the single
    // bounds check also covers it and gives "(none)".
    const auto index = static_cast<std::size_t>(model()->target_screen_index());
    return index < labels.size() ? labels[index] : "(none)";
  }
  std::string shown_reference() {
    const auto& labels = model()->reference_choices();
    const auto index = static_cast<std::size_t>(model()->reference_choice_index());
    return index < labels.size() ? labels[index] : "(none)";
  }
  // An error takes precedence over the run's state: with an error text the card says "Action
  // failed", even though the mapping's own headline is another one.
  std::string headline() {
    return status_headline_text(model()->error_text(), model()->status_headline());
  }
  std::string meter_text() {
    QuickAccessWindowModel& shown = *model();
    return meter_label({.frame_rate = shown.frame_rate(),
                        .frame_rate_known = shown.frame_rate_known(),
                        .mapping_running = shown.mapping_running(),
                        .output_error = shown.group_output_error(),
                        .stream_only_without_local_rate = shown.group_stream_only_output()});
  }
  // Waits for the detail line too, because the headline may already say "Running" while the start
  // is still being finished.
  bool running() {
    return pump_until([&] {
      return model()->status_headline() == "Running" && !model()->mapping_busy() &&
             model()->status_detail() == "Mapping is active";
    });
  }
  // The records of the "ui" module under `stage`, each with its level's name in front.
  std::vector<std::string> records(std::string_view stage) {
    std::vector<std::string> found;
    // `mark` is renewed for every case, so records left by earlier cases do not count.
    for (const auto& record : config::testing::logged("ui", stage, mark)) {
      found.push_back(std::string(record.level == diagnostics::Level::Error ? "ERROR " : "other ") +
                      record.message);
    }
    return found;
  }
  // The log file the tray program's writer keeps, with this process's records.
  void write_log_file() {
    std::string text;
    for (const auto& record : diagnostics::recent_log_records())
      text += diagnostics::serialize_log_record(record).value() + "\n";
    machine.files().put_file(*diagnostics::log_file_path(machine.platform()), text);
  }

  std::string mark;
};

TEST_F(AfterChange, TheWindowShowsWhatIsTrueAfterEachChange) {
  const std::vector<Case> cases = {
      {"launch with a target and a plan",
       [](AfterChange& t) {
         // The target and the reference are two different displays that exist, so the plan is
         // complete and nothing is left for the user to choose.
         t.store({profile("work", {mirror(0, t.display_id(1), t.display_id(0))})});
       },
       true,
       [](AfterChange& t) {
         EXPECT_EQ(t.headline(), "Stopped");
         EXPECT_EQ(t.model()->status_detail(), "Ready to start") << "not a prompt to choose one";
         EXPECT_EQ(t.model()->preview_mode_text(), "Planned · 60 Hz");
       }},
      {"start refused by the plan check",
       [](AfterChange& t) { t.store({profile("work", {mirror(0, "GONE", t.display_id(0))})}); },
       false,
       [](AfterChange& t) {
         t.model()->start_mapping_requested();
         EXPECT_EQ(t.headline(), "Action failed");
         // The message counts groups from 1, so the group with id 0 at the first position is
         // called "Group 1".
         EXPECT_EQ(t.model()->error_text(), "Group 1: saved target screen is unavailable");
         t.write_log_file();
         t.model()->open_diagnostics_page();
         EXPECT_EQ(t.model()->diagnostics_summary(),
                   "ui / start-mapping: Group 1: saved target screen is unavailable");
       }},
      {"running group selected, a display list arrives",
       [](AfterChange& t) { t.store({profile("work", {stream(0, t.display_id(0))})}); }, false,
       [](AfterChange& t) {
         t.model()->start_mapping_requested();
         ASSERT_TRUE(t.running()) << t.model()->status_detail() << " / " << t.model()->error_text();
         // Emptied so that the wait below cannot be satisfied by the old list: entries can only
         // come from the new discovery.
         lock_display_metadata(*t.context->state.display_metadata)->entries.clear();
         controller::request_display_discovery(t.context->client);
         ASSERT_TRUE(t.pump_until([&] {
           return !lock_display_metadata(*t.context->state.display_metadata)->entries.empty();
         }));
         // A new list rebuilds the choices of the selected group, and this must not replace the
         // status of a mapping that runs.
         EXPECT_EQ(t.headline(), "Running");
         EXPECT_EQ(t.model()->status_detail(), "Mapping is active");
       }},
      {"target Stream only, then a display",
       [](AfterChange& t) { t.store({profile("work", {stream(0, t.display_id(0))})}); }, false,
       [](AfterChange& t) {
         // Checked first, so that the other text below is shown to come from the change of target.
         ASSERT_EQ(t.meter_text(), "Stream only output has no local frame rate");
         const auto& ids = t.model()->target_screen_choice_ids();
         const auto found = std::find(ids.begin(), ids.end(), t.display_id(1));
         ASSERT_NE(found, ids.end());
         // Sets the index and then raises the event, as a choice made by hand does. The position
         // is looked up by id because the order of the list is not fixed here.
         t.model()->set_target_screen_index(static_cast<kind::Int>(found - ids.begin()));
         t.model()->target_screen_selected();
         EXPECT_EQ(t.meter_text(), "Mapping frame rate unavailable");
       }},
      {"no stored target, switch profile with restart",
       [](AfterChange& t) {
         t.store({profile("work", {stream(0, t.display_id(0))}),
                  profile("home", {mirror(4, std::nullopt, t.display_id(0))})});
       },
       false,
       [](AfterChange& t) {
         t.model()->start_mapping_requested();
         ASSERT_TRUE(t.running()) << t.model()->error_text();
         t.toolkit.ui_loop->advance(800ms);  // the start's save releases the profile controls
         ASSERT_TRUE(t.pump_until([&] { return !t.model()->profile_action_busy(); }));
         t.model()->switch_profile("home");
         ASSERT_TRUE(t.pump_until([&] {
           // All three conditions are needed. The target is filled in after the profile is loaded,
           // so a wait for the id alone could end too early.
           auto drafts = lock_group_drafts(*t.context->state.group_drafts);
           return drafts->drafts.size() == 1 && drafts->drafts[0].id == 4 &&
                  drafts->drafts[0].target_id;
         }));
         ASSERT_TRUE(t.running()) << t.model()->error_text();
         // Display 0 is the reference, so the target chosen for the group has to be display 1.
         EXPECT_EQ(t.shown_target(), t.display_name(1));
         EXPECT_EQ(t.model()->group_strip_names(), kind::TextList{"24″"});
         EXPECT_EQ(t.model()->preview_resolution_text(), "2304 × 1296");
         EXPECT_EQ(t.model()->preview_mode_text(), "Planned · 60 Hz");
       }},
      {"no stored reference",
       [](AfterChange& t) { t.store({profile("work", {mirror(0, std::nullopt, std::nullopt)})}); },
       false,
       [](AfterChange& t) {
         const auto& reference_ids = t.model()->reference_choice_ids();
         const auto index = static_cast<std::size_t>(t.model()->reference_choice_index());
         // Guards the use of the index below; an index of -1 turns into a huge number and is
         // caught here too.
         ASSERT_LT(index, reference_ids.size()) << "a display is shown";
         const auto& target_ids = t.model()->target_screen_choice_ids();
         // The display that serves as the reference must not be offered as a target at all, not
         // merely be left unselected.
         EXPECT_EQ(std::count(target_ids.begin(), target_ids.end(), reference_ids[index]), 0)
             << reference_ids[index];
         EXPECT_NE(t.shown_target(), t.shown_reference());
       }},
      {"a stored target that is the reference",
       [](AfterChange& t) {
         t.store({profile("work", {mirror(0, t.display_id(0), t.display_id(0))})});
       },
       false,
       [](AfterChange& t) {
         EXPECT_EQ(t.model()->config_error_text(),
                   "The reference screen is also selected as an output target");
         // The stored conflict is shown as it is. Both drop-downs keep display 0, so the user sees
         // what the error speaks of.
         EXPECT_EQ(t.shown_target(), t.display_name(0));
         EXPECT_EQ(t.shown_reference(), t.display_name(0));
       }},
      {"create profile finished, quit before its result is applied",
       [](AfterChange& t) { t.store({profile("work", {stream(0, t.display_id(0))})}); }, false,
       [](AfterChange& t) {
         // An edit that is not saved yet, to see whether it reaches the new profile.
         t.model()->set_group_static_refresh(true);
         t.model()->create_profile("lab");
         // Waits without turning the loop, unlike pump_until. The worker can then finish while its
         // result stays in the queue, which is the state in which the quit has to happen.
         ASSERT_TRUE(zavo::testing::eventually(
             [&] {
               return t.context->values.finished_profile_revision
                   ->lock_or_fatal("finished profile revision poisoned")
                   ->has_value();
             },
             20s, 2ms));
         EXPECT_EQ(t.model()->current_profile_name(), "work") << "the result still waits";
       },
       [](AfterChange& t) {
         const auto stored = t.stored();
         // The store already has "lab" as its active profile, although the window still said
         // "work". The quit must save into "lab" and not be refused because of the window's old
         // profile and revision.
         EXPECT_EQ(stored.id, "lab");
         EXPECT_TRUE(stored.config.groups.at(0).rendering.static_refresh);
         EXPECT_TRUE(t.records("save-groups").empty());
       }},
      {"the store changed behind the window, quit",
       [](AfterChange& t) { t.store({profile("work", {stream(0, t.display_id(0))})}); }, false,
       [](AfterChange& t) {
         t.model()->set_group_static_refresh(true);
         auto changed = profile("work", {stream(0, t.display_id(0))});
         // The window loaded revision 1, so the save on quitting finds 9 in the file and must
         // refuse to write.
         changed.revision = 9;
         t.store({changed});
       },
       [](AfterChange& t) {
         // The edit is lost on purpose: the newer content of the store wins.
         EXPECT_FALSE(t.stored().config.groups.at(0).rendering.static_refresh);
         // One record for the one failure.
         const auto refused = t.records("save-groups");
         ASSERT_EQ(refused.size(), 1u);
         EXPECT_EQ(refused[0].rfind("ERROR Couldn’t save mapping groups: ", 0), 0u) << refused[0];
         // The refusal is logged once where the save failed, and the shutdown must not report it a
         // second time.
         EXPECT_TRUE(t.records("shutdown-save").empty());
       }},
      {"first show with the intro fails",
       [](AfterChange& t) {
         t.store({profile("work", {stream(0, t.display_id(0))})});
         t.toolkit.on_window = [](test::SimUiWindow& window) { window.fail_show = true; };
       },
       true,
       [](AfterChange& t) {
         EXPECT_FALSE(t.model()->launch_intro_visible());
         // The intro was not seen, so its flag must still be set; otherwise a failed show would
         // use it up.
         EXPECT_TRUE(t.context->values.launch_intro_pending->load()) << "for the next show";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence);
    mark = config::testing::mark_logged();
    // Cleared before `arrange`, which may set it. A window prepared to fail would otherwise also
    // be given to the next case.
    toolkit.on_window = nullptr;
    c.arrange(*this);
    toolkit.ui_loop->script = [&](test::FakeUiLoop& loop) -> Status<> {
      if (pump_until([&] {
            return !lock_display_metadata(*context->state.display_metadata)->entries.empty();
          })) {
        // A failed ASSERT in the case leaves just the case's own function, so the quit below is
        // reached and the run still ends.
        c.change(*this);
      } else {
        // Recorded as a failure without leaving the script, because the loop has to be told to
        // quit in any case.
        ADD_FAILURE() << "no display list";
      }
      loop.quit();
      return {};
    };
    auto ran = run(c.open);
    ASSERT_TRUE(ran.has_value()) << ran.error();
    // The window is gone by now, so these checks can look at the store and the log but not at the
    // model.
    c.after(*this);
  }
}

}  // namespace
}  // namespace zavo::ui::shell
