#include "ui/shell/run_ui.h"

#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/owned.h"
#include "config/overrides_store.h"
#include "config/store.h"
#include "controller/messages.h"
#include "diagnostics/log.h"
#include "mapping/plan.h"
#include "platform/tray.h"
#include "ui/shell/core/queue_drain.h"
#include "ui/shell/core/update_sink.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/geometry_view.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/handlers.h"
#include "ui/shell/pages/displays_page.h"
#include "ui/shell/profiles/config_reload.h"
#include "ui/shell/profiles/profile_workers.h"
#include "ui/shell/tray/lan_address.h"
#include "ui/shell/tray/launch_broker.h"
#include "ui/shell/tray/tray_actions.h"
#include "win32_flyout/taskbar_meter.h"
#include "win32_flyout/tray_host.h"

namespace zavo::ui::shell {
namespace {

using diagnostics::Level;

// A repeating timer on the loop: each tick arms the next one. Dropping it stops the ticks; it
// holds the loop weakly, so a tick waiting in the loop keeps nothing alive.
class UiTimer {
 public:
  UiTimer(std::weak_ptr<UiLoop> loop, std::chrono::milliseconds period, std::function<void()> body)
      : ticking_(std::make_shared<Ticking>()) {
    ticking_->loop = std::move(loop);
    ticking_->period = period;
    ticking_->body = std::move(body);
    arm(ticking_);
  }
  ~UiTimer() { ticking_->alive.store(false); }
  UiTimer(const UiTimer&) = delete;
  UiTimer& operator=(const UiTimer&) = delete;

 private:
  struct Ticking {
    std::weak_ptr<UiLoop> loop;
    std::chrono::milliseconds period{0};
    std::function<void()> body;
    std::atomic<bool> alive{true};
  };
  static void arm(const std::shared_ptr<Ticking>& ticking) {
    auto loop = ticking->loop.lock();
    if (!loop) return;
    loop->single_shot(ticking->period, [weak = std::weak_ptr<Ticking>(ticking)] {
      auto held = weak.lock();
      if (!held || !held->alive.load()) return;
      held->body();
      arm(held);
    });
  }
  std::shared_ptr<Ticking> ticking_;
};

// The icon's rectangle while the window manager's tray host runs and the shell answers.
std::optional<platform::ScreenRect> tray_icon_rect(platform::WindowManager* windows,
                                                   platform::Tray* tray) {
  if (!windows || !tray) return std::nullopt;
  const platform::WindowHandle host = win32_flyout::tray_host_window(*windows);
  if (host == 0) return std::nullopt;
  auto rect = tray->notify_icon_rect(host, win32_flyout::k_tray_icon_id);
  if (!rect) return std::nullopt;
  return *rect;
}

// The flyout's mouse hook, removed when its owner goes.
struct RemoveFlyoutHook {
  platform::Input* input = nullptr;
  void operator()(platform::HookHandle hook) const {
    win32_flyout::remove_flyout_mouse_hook(*input, hook);
  }
};
using FlyoutHook = Owned<platform::HookHandle, RemoveFlyoutHook>;

// run_ui's own hold on the two start flags, which it gives up after the presenter state.
struct StartFlags {
  std::shared_ptr<std::atomic<bool>> launch_intro_pending;
  std::shared_ptr<std::atomic<bool>> login_auto_map_pending;
};

// Everything the run made. The members are released in the reverse of the order they are
// declared in, when the run ends and equally when a start step fails (whatever was not made yet
// is empty), so the declaration order below is the release order, read from the bottom up.
//
// Why the order matters: what the handlers, listeners and timers reach goes before what they
// reach it through. The handlers' context and the controller client go first, then the shared
// values, the UI timer (so no tick feeds a meter that is gone) and the tray host with its icon
// and meter, then the presenter state; the flyout hook is removed before the window goes, since
// its callback shows and hides the window; the window goes before the loop its posts wait in;
// and the tray host lock is the very last, so that no second tray becomes the host while this
// one still has an icon, a hook or a window.
struct Run {
  explicit Run(platform::NamedMutexGuard lock) : host_lock(std::move(lock)) {
    start_flags = {values.launch_intro_pending, values.login_auto_map_pending};
  }

  platform::NamedMutexGuard host_lock;
  std::shared_ptr<UiRunLoop> loop;
  std::shared_ptr<QuickAccessWindowModel> model;
  std::shared_ptr<UiWindow> window;
  std::shared_ptr<ShellConfigReload> reload_target;
  // Pumps the UI thread's queue where the toolkit's loop does not.
  std::unique_ptr<QueueDrain> drain;
  FlyoutHook hook;
  StartFlags start_flags;
  std::string overrides_path;
  PresenterState state;
  std::shared_ptr<TrayStatusCell> tray_status;
  std::unique_ptr<win32_flyout::TrayHost> tray_host;
  std::unique_ptr<UiTimer> ui_timer;
  SharedValues values;
  std::optional<controller::ControllerClient> client;
  // What the handlers got; the run's own copy of the presenter state and the client.
  std::shared_ptr<UiHandlerContext> context;
  // Shut down by the run's end before anything else goes; empty after that.
  std::optional<controller::ControllerHandle> controller;
};

// The flyout's context for calls made now; `loop` is locked here, so the context is not kept.
struct FlyoutParts {
  platform::Platform* platform = nullptr;
  std::weak_ptr<UiLoop> loop;
  WeakWindow model;
  std::weak_ptr<UiWindow> window;
  LanAddressQuery lan_address;

  FlyoutContext context() const {
    FlyoutContext made;
    made.windows = platform->window_manager;
    made.input = platform->input;
    platform::WindowManager* windows = platform->window_manager;
    platform::Tray* tray = platform->tray;
    made.anchors.meter_rect = [windows]() -> std::optional<platform::ScreenRect> {
      if (!windows) return std::nullopt;
      return win32_flyout::taskbar_meter_rect(*windows);
    };
    made.anchors.icon_rect = [windows, tray] { return tray_icon_rect(windows, tray); };
    made.loop = loop.lock();
    made.model = model;
    made.window = window;
    made.set_foreground_window = [windows](platform::WindowHandle handle) {
      return windows && windows->set_foreground_window(handle);
    };
    made.lan_address = lan_address;
    return made;
  }
};

bool is_store_busy(const std::string& error) {
  return error == config::k_store_in_use_message;
}

// The working copy of the active profile, or one default group when it cannot be loaded. A
// store that is only busy is not invalid, but its fallback copy is refused for saving all the
// same until the store has loaded.
ProfileDrafts load_working_copy(platform::Platform& platform, QuickAccessWindowModel& window) {
  auto paths = config::config_store_paths(platform);
  Result<config::ActiveProfileConfig> active =
      paths ? config::load_active_profile_config(platform, *paths)
            : Result<config::ActiveProfileConfig>(fail(paths.error()));
  if (active) {
    window.set_config_invalid(false);
    window.set_config_store_busy(false);
    return drafts_from_profile(config::ConfigProfile{active->id, active->revision, active->config});
  }
  reset_geometry_preview(window);
  window.set_config_invalid(true);
  window.set_config_error_text(active.error());
  window.set_config_store_busy(is_store_busy(active.error()));
  return ProfileDrafts{{default_group_draft(0)}, "default", 0, 0};
}

// The start, in its fixed order; a step that fails returns its error, and the caller's `Run`
// releases what was made so far. What the steps share besides the run itself.
struct Start {
  platform::Platform& platform;
  UiToolkit& toolkit;
  const RunUiParts& parts;
  bool open = false;
  bool quiet = false;
  std::optional<FlyoutParts> flyout;
  // Set once a store read of the start found the lock taken for its whole wait: the start's
  // other reads then try once, so a stopped holder costs the start one wait and not one each.
  std::optional<config::ScopedStoreLockWait> store_wait;
};

// The launch marker, the toolkit with its loop, the shutdown listener, the hidden window and the
// flyout's mouse hook.
Status<> start_toolkit_and_window(Run& run, Start& start) {
  platform::Platform& platform = start.platform;
  // A quiet start is one nobody asked to open.
  auto quiet = read_launch_marker(*platform.kernel, start.open);
  if (!quiet) return fail(quiet.error());
  start.quiet = *quiet;

  if (auto selected = start.toolkit.select_backend(); !selected) return fail(selected.error());
  run.loop = start.toolkit.loop();
  if (platform.window_manager) run.drain = install_queue_drain(*platform.window_manager, run.loop);

  if (auto listening = config::start_shutdown_listener(*platform.kernel, run.loop); !listening)
    return fail(listening.error());

  run.model = std::make_shared<QuickAccessWindowModel>();
  auto made = start.toolkit.make_window(run.model);
  if (!made) return fail(made.error());
  run.window = std::move(*made);
  const WeakWindow weak(run.model);
  LanAddressQuery lan = start.parts.lan_address;
  if (!lan && platform.network != nullptr) lan = lan_address_query(*platform.network);
  start.flyout = FlyoutParts{&platform, run.loop, weak, run.window, std::move(lan)};

  // The hook stays for the run's whole life.
  auto hook = win32_flyout::install_flyout_mouse_hook(
      *platform.input, flyout_press_callback(weak, start.flyout->context()));
  if (!hook) return fail(platform::win32_error_text(hook.error()));
  run.hook = FlyoutHook(*hook, RemoveFlyoutHook{platform.input});
  return {};
}

// What the window shows before its first frame: the login auto-map switch and the launch intro
// from the store, the group limit, the working copy of the active profile and the display
// overrides, moved into the presenter state, and the group strip.
Status<> load_start_state(Run& run, Start& start) {
  platform::Platform& platform = start.platform;
  // A store that cannot be read leaves the switch off and the intro on, without a word.
  auto read_store = [&]() -> std::optional<config::ConfigProfiles> {
    auto paths = config::config_store_paths(platform);
    if (!paths) return std::nullopt;
    auto profiles = load_config_profiles_locked(platform, *paths);
    if (!profiles) {
      if (is_store_busy(profiles.error()) && !start.store_wait) {
        start.store_wait.emplace(platform::Duration::zero());
      }
      return std::nullopt;
    }
    return std::move(*profiles);
  };
  const auto for_switch = read_store();
  const bool auto_map = for_switch && for_switch->auto_map_on_login;
  run.model->set_map_on_login_enabled(auto_map);
  run.values.login_auto_map_pending->store(start.quiet && auto_map);
  // Read again on purpose: the start makes the same two calls for the intro as for the switch.
  const auto for_intro = read_store();
  run.values.launch_intro_pending->store(!for_intro || !for_intro->launch_intro_disabled);

  run.model->set_max_mapping_groups(static_cast<kind::Int>(mapping::k_max_mapping_groups));

  ProfileDrafts copy = load_working_copy(platform, *run.model);

  auto overrides_path = config::config_file_path(platform, config::k_display_overrides_file_name);
  if (!overrides_path) return fail(overrides_path.error());
  auto overrides = config::load_display_overrides(platform, *overrides_path);
  if (!overrides) return fail(overrides.error());
  if (overrides->warning) run.model->set_display_settings_error(*overrides->warning);
  run.model->set_display_overrides_invalid(overrides->warning.has_value());
  run.overrides_path = *overrides_path;

  lock_display_overrides(*run.state.display_overrides)->overrides = std::move(overrides->overrides);
  lock_display_metadata(*run.state.display_metadata)->entries.clear();
  lock_group_drafts(*run.state.group_drafts)->drafts = std::move(copy.drafts);
  lock_active_group(*run.state.active_group)->index = copy.selected;
  {
    auto revision = lock_config_profile_revision(*run.state.config_profile_revision);
    revision->id = copy.profile_id;
    revision->revision = copy.revision;
  }

  auto drafts = lock_group_drafts(*run.state.group_drafts);
  push_group_strip(*run.model, drafts->drafts, copy.selected);
  return {};
}

// What the handlers, the tray actions and the reload share. Its client talks to nobody until
// the controller runs; the tray's actions, which come from the loop, need none.
void make_handler_context(Run& run, const Start& start) {
  auto no_controller = make_channel<controller::ControllerMessage>();
  run.context = std::make_shared<UiHandlerContext>(UiHandlerContext{
      .loop = run.loop,
      .client = controller::make_controller_client(std::move(no_controller.first))});
  UiHandlerContext& context = *run.context;
  context.window = WeakWindow(run.model);
  context.platform = &start.platform;
  context.state = run.state;
  context.values = run.values;
  context.overrides_path = run.overrides_path;
  std::weak_ptr<UiWindow> ui_window = run.window;
  context.hide_window = [ui_window]() -> Status<> {
    auto window = ui_window.lock();
    if (!window) return {};
    return window->hide();
  };
  context.show_flyout = [flyout = *start.flyout](QuickAccessWindowModel& window, bool play_intro) {
    (void)show_flyout(window, flyout.context(), play_intro);
  };
  context.refresh_flyout = [flyout = *start.flyout](QuickAccessWindowModel&) {
    refresh_flyout_placement(flyout.model, flyout.context());
  };
}

// The tray host with its icon, the UI timer that feeds its meter, the reload listener and the
// first fill of the window.
Status<> start_tray_and_listeners(Run& run, const Start& start) {
  platform::Platform& platform = start.platform;
  const UiHandlerContext& context = *run.context;
  const WeakWindow weak(run.model);
  // The status cell wakes the tray host for the meter feed and the status.
  win32_flyout::TrayActionSink sink = [action = start.parts.tray_action, context,
                                       flyout = *start.flyout](win32_flyout::TrayAction what) {
    if (action) {
      action(context, what);
      return;
    }
    dispatch_tray_action({flyout.context(), context.values.launch_intro_pending}, what);
  };
  auto tray_host =
      win32_flyout::create_tray_icon(platform, std::move(sink), start.toolkit.svg_rasterizer());
  if (!tray_host) return fail(tray_host.error());
  run.tray_host = std::move(*tray_host);
  run.tray_status = run.tray_host->status();

  // The timer ticks, flyout hidden or not, until the shutdown.
  run.ui_timer = std::make_unique<UiTimer>(
      run.loop, k_ui_timer_period,
      [feed = start.parts.feed_meter, weak, cell = std::weak_ptr<TrayStatusCell>(run.tray_status)] {
        auto held = cell.lock();
        if (!held) return;
        if (feed) {
          feed(weak, *held);
        } else {
          feed_taskbar_meter(weak, *held);
        }
      });

  // The reload's target needs no controller.
  run.reload_target = std::make_shared<ShellConfigReload>(run.model, context);
  if (auto listening = config::start_config_reload_listener(
          *platform.kernel, run.loop, make_config_reload_context(run.reload_target, context));
      !listening)
    return fail(listening.error());

  // The first fill shows its own failures.
  (void)apply_config_reload(weak, context);
  return {};
}

// The controller thread with the UI side its updates reach, every window callback's handler and
// the first display discovery.
Status<> start_controller_and_handlers(Run& run, const Start& start,
                                       controller::ControllerServices services) {
  UiHandlerContext& context = *run.context;
  const WeakWindow weak(run.model);
  auto seams = std::make_shared<StatusSeams>();
  seams->show_flyout = [flyout = *start.flyout](QuickAccessWindowModel& window) {
    (void)show_flyout(window, flyout.context(), false);
  };
  seams->post_tray_status =
      [cell = std::weak_ptr<TrayStatusCell>(run.tray_status)](controller::Headline headline) {
        if (auto held = cell.lock())
          win32_flyout::post_tray_status(*held, controller::headline_text(headline));
      };
  // The updates wait in the loop with these seams: they hold the context, and so the loop,
  // only weakly.
  seams->apply_config_reload =
      [weak, shared = std::weak_ptr<UiHandlerContext>(run.context)](QuickAccessWindowModel&) {
        auto held = shared.lock();
        return held && apply_config_reload(weak, *held);
      };
  seams->push_display_rows = [](QuickAccessWindowModel& window, const DisplayList& displays) {
    push_display_rows(window, displays, true);
  };
  auto update_sink = std::make_shared<ShellUpdateSink>(
      run.loop, UiSide{.window = weak,
                       .state = run.state,
                       .values = run.values,
                       .tray_status = run.tray_status,
                       .loop = run.loop,
                       .sampling_default = context.sampling_default,
                       .seams = seams});
  auto started = controller::start_controller(std::move(update_sink), std::move(services));
  if (!started) return fail(started.error());
  run.controller.emplace(std::move(*started));
  run.client = controller::clone_controller_handle(*run.controller);
  context.client = *run.client;

  register_ui_handlers(run.model, context);
  if (start.parts.registered) start.parts.registered(context);

  // A send that fails is ignored.
  controller::request_display_discovery(*run.client);
  return {};
}

// The flyout, with the intro when it was not turned off, when the run was asked to open it.
void show_when_asked(Run& run, const Start& start) {
  if (!start.open) return;
  show_flyout_with_pending_intro(*run.model, start.flyout->context(),
                                 *run.values.launch_intro_pending);
}

// The event loop until a quit request.
Status<> run_event_loop(Run& run) {
  diagnostics::log_event(Level::Info, "tray", "event-loop-start", std::nullopt,
                         "UI toolkit event loop started");
  auto ran = run.loop->run();
  if (!ran) return fail(ran.error());
  diagnostics::log_event(Level::Info, "tray", "event-loop-stop", std::nullopt,
                         "UI toolkit event loop stopped");
  return {};
}

// The shutdown's first steps, which run even when the loop failed: the drafts are saved and
// the controller stopped, or a running mapping would be abandoned with its virtual displays.
void save_drafts_and_stop_controller(Run& run) {
  UiHandlerContext& context = *run.context;
  // A profile created or renamed just before the quit is the one the edits go into, its result
  // applied or not.
  apply_finished_profile_revision(context);
  {
    auto metadata = lock_display_metadata(*run.state.display_metadata);
    auto drafts = lock_group_drafts(*run.state.group_drafts);
    const std::size_t selected = selected_position(run.state);
    capture_group_form(*run.model, metadata->entries, drafts->drafts, selected,
                       context.sampling_default);
    // The capture takes what is on screen, an open page's fields included: the quit abandons
    // nothing the user typed. A refusal is recorded once, by the failure it shows.
    if (auto saved =
            save_group_drafts(*run.model, metadata->entries, drafts->drafts, selected, context);
        !saved) {
      show_group_save_failure(*run.model, context, saved.error());
    }
  }
  controller::shutdown_controller(std::move(*run.controller));
  run.controller.reset();
}

}  // namespace

Result<config::ConfigProfiles> load_config_profiles_locked(platform::Platform& platform,
                                                           const config::ConfigStorePaths& paths) {
  auto lock = config::acquire_config_profiles_lock(platform);
  if (!lock) return fail(lock.error());
  auto profiles = config::load_config_profiles(platform, paths);
  lock->release();
  if (!profiles) return fail(profiles.error());
  return std::move(*profiles);
}

Status<> run_ui(platform::Platform& platform, platform::NamedMutexGuard host_lock, bool open,
                controller::ControllerServices services, UiToolkit& toolkit, RunUiParts parts) {
  // The window's loads and saves run on this thread: a store lock held elsewhere for long fails
  // them soon, and the window answers again.
  const config::ScopedStoreLockWait ui_thread_wait(config::k_ui_store_lock_wait);
  // Declared first, so that it goes last on every way out, after the start's own values.
  Run run(std::move(host_lock));
  Start start{platform, toolkit, parts, open, false, std::nullopt, std::nullopt};
  if (auto started = start_toolkit_and_window(run, start); !started) return started;
  if (auto loaded = load_start_state(run, start); !loaded) return loaded;
  make_handler_context(run, start);
  if (auto started = start_tray_and_listeners(run, start); !started) return started;
  if (auto started = start_controller_and_handlers(run, start, std::move(services)); !started)
    return started;
  show_when_asked(run, start);
  // Later loads wait for the store as usual.
  start.store_wait.reset();

  const Status<> ran = run_event_loop(run);
  save_drafts_and_stop_controller(run);
  // `run` releases the rest, the tray host lock last.
  return ran;
}

}  // namespace zavo::ui::shell
