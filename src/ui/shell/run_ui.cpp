#include "ui/shell/run_ui.h"

#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "config/overrides_store.h"
#include "config/store.h"
#include "controller/messages.h"
#include "diagnostics/log.h"
#include "mapping/plan.h"
#include "platform/tray.h"
#include "ui/shell/config_reload.h"
#include "ui/shell/displays_page.h"
#include "ui/shell/form_values.h"
#include "ui/shell/geometry_view.h"
#include "ui/shell/group_drafts.h"
#include "ui/shell/lan_address.h"
#include "ui/shell/launch_broker.h"
#include "ui/shell/profile_workers.h"
#include "ui/shell/queue_drain.h"
#include "ui/shell/tray_actions.h"
#include "ui/shell/update_sink.h"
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

// The icon's rectangle while the tray host runs and the shell answers.
std::optional<platform::ScreenRect> tray_icon_rect(platform::Tray* tray) {
  const platform::WindowHandle host = win32_flyout::tray_host_window();
  if (!tray || host == 0) return std::nullopt;
  auto rect = tray->notify_icon_rect(host, win32_flyout::k_tray_icon_id);
  if (!rect) return std::nullopt;
  return *rect;
}

// Everything the run made, released in the shutdown's order by `release`, which also serves a
// start that failed part way (whatever was not made yet is empty).
struct Run {
  explicit Run(platform::NamedMutexGuard lock) : host_lock(std::move(lock)) {}

  platform::NamedMutexGuard host_lock;
  std::shared_ptr<UiRunLoop> loop;
  std::shared_ptr<QuickAccessWindowModel> model;
  std::shared_ptr<UiWindow> window;
  std::optional<platform::HookHandle> hook;
  // Pumps the UI thread's queue where the toolkit's loop does not.
  std::unique_ptr<QueueDrain> drain;
  SharedValues values;
  std::string overrides_path;
  PresenterState state;
  std::unique_ptr<win32_flyout::TrayHost> tray_host;
  std::shared_ptr<TrayStatusCell> tray_status;
  std::unique_ptr<UiTimer> ui_timer;
  std::shared_ptr<ShellConfigReload> reload_target;
  std::optional<controller::ControllerHandle> controller;
  std::optional<controller::ControllerClient> client;

  // What the handlers got; the run's own copy of the presenter state and the client.
  std::shared_ptr<UiHandlerContext> context;

  void release(platform::Input* input) {
    context.reset();
    client.reset();
    values.restart_after_reload.reset();
    values.reload_pending.reset();
    values.error_generation.reset();
    ui_timer.reset();
    tray_host.reset();
    tray_status.reset();
    state.config_profile_revision.reset();
    state.active_group.reset();
    state.group_drafts.reset();
    state.display_metadata.reset();
    state.display_overrides.reset();
    overrides_path.clear();
    values.launch_intro_pending.reset();
    values.login_auto_map_pending.reset();
    if (hook && input) win32_flyout::remove_flyout_mouse_hook(*input, *hook);
    hook.reset();
    drain.reset();
    reload_target.reset();
    window.reset();
    model.reset();
    host_lock.release();
  }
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
    made.anchors.icon_rect = [tray] { return tray_icon_rect(tray); };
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

// The working copy of the active profile, or one default group when it cannot be loaded.
ProfileDrafts load_working_copy(platform::Platform& platform, QuickAccessWindowModel& window) {
  auto paths = config::config_store_paths(platform);
  Result<config::ActiveProfileConfig> active =
      paths ? config::load_active_profile_config(platform, *paths)
            : Result<config::ActiveProfileConfig>(fail(paths.error()));
  if (active) {
    window.set_config_invalid(false);
    return drafts_from_profile(config::ConfigProfile{active->id, active->revision, active->config});
  }
  reset_geometry_preview(window);
  window.set_config_invalid(true);
  window.set_config_error_text(active.error());
  return ProfileDrafts{{default_group_draft(0)}, "default", 0, 0};
}

}  // namespace

Result<config::ConfigProfiles, std::string> load_config_profiles_locked(
    platform::Platform& platform, const config::ConfigStorePaths& paths) {
  auto lock = config::acquire_config_profiles_lock(platform);
  if (!lock) return fail(lock.error());
  auto profiles = config::load_config_profiles(platform, paths);
  lock->release();
  if (!profiles) return fail(profiles.error());
  return std::move(*profiles);
}

Status<std::string> run_ui(platform::Platform& platform, platform::NamedMutexGuard host_lock,
                           bool open, controller::ControllerServices services, UiToolkit& toolkit,
                           RunUiParts parts) {
  // The window's loads and saves run on this thread: a store lock held elsewhere for long fails
  // them soon, and the window answers again.
  const config::ScopedStoreLockWait ui_thread_wait(config::k_ui_store_lock_wait);
  Run run(std::move(host_lock));
  auto failed = [&](std::string error) -> Status<std::string> {
    run.release(platform.input);
    return fail(std::move(error));
  };

  // 1. Launch marker: a quiet start is one nobody asked to open.
  auto quiet = read_launch_marker(*platform.kernel, open);
  if (!quiet) return failed(quiet.error());

  // 2. The toolkit's backend.
  if (auto selected = toolkit.select_backend(); !selected) return failed(selected.error());
  run.loop = toolkit.loop();
  if (platform.window_manager) run.drain = install_queue_drain(*platform.window_manager, run.loop);

  // 3. The shutdown listener.
  if (auto listening = config::start_shutdown_listener(*platform.kernel, run.loop); !listening)
    return failed(listening.error());

  // 4. The quick-access window, hidden.
  run.model = std::make_shared<QuickAccessWindowModel>();
  auto made = toolkit.make_window(run.model);
  if (!made) return failed(made.error());
  run.window = std::move(*made);
  const WeakWindow weak(run.model);
  LanAddressQuery lan = parts.lan_address;
  if (!lan && platform.network != nullptr) lan = lan_address_query(*platform.network);
  const FlyoutParts flyout{&platform, run.loop, weak, run.window, std::move(lan)};

  // 5. The flyout's mouse hook, for the run's whole life.
  auto hook = win32_flyout::install_flyout_mouse_hook(
      *platform.input, flyout_press_callback(weak, flyout.context()));
  if (!hook) return failed(platform::win32_error_text(hook.error()));
  run.hook = *hook;

  // 6, 7. The login auto-map switch and the launch intro from the store; a store that cannot be
  // read leaves the switch off and the intro on, without a word.
  auto read_store = [&]() -> std::optional<config::ConfigProfiles> {
    auto paths = config::config_store_paths(platform);
    if (!paths) return std::nullopt;
    auto profiles = load_config_profiles_locked(platform, *paths);
    if (!profiles) return std::nullopt;
    return std::move(*profiles);
  };
  const auto for_switch = read_store();
  const bool auto_map = for_switch && for_switch->auto_map_on_login;
  run.model->set_map_on_login_enabled(auto_map);
  run.values.login_auto_map_pending->store(*quiet && auto_map);
  const auto for_intro = read_store();
  run.values.launch_intro_pending->store(!for_intro || !for_intro->launch_intro_disabled);

  // 8. Before the first frame.
  run.model->set_max_mapping_groups(static_cast<kind::Int>(mapping::k_max_mapping_groups));

  // 9. The working copy of the active profile.
  ProfileDrafts copy = load_working_copy(platform, *run.model);

  // 10. The display overrides.
  auto overrides_path = config::config_file_path(platform, config::k_display_overrides_file_name);
  if (!overrides_path) return failed(overrides_path.error());
  auto overrides = config::load_display_overrides(platform, *overrides_path);
  if (!overrides) return failed(overrides.error());
  if (overrides->warning) run.model->set_display_settings_error(*overrides->warning);
  run.model->set_display_overrides_invalid(overrides->warning.has_value());
  run.overrides_path = *overrides_path;

  // 11. The presenter state.
  lock_display_overrides(*run.state.display_overrides)->overrides = std::move(overrides->overrides);
  lock_display_metadata(*run.state.display_metadata)->entries.clear();
  lock_group_drafts(*run.state.group_drafts)->drafts = std::move(copy.drafts);
  lock_active_group(*run.state.active_group)->index = copy.selected;
  {
    auto revision = lock_config_profile_revision(*run.state.config_profile_revision);
    revision->id = copy.profile_id;
    revision->revision = copy.revision;
  }

  // 12. The group strip.
  {
    auto drafts = lock_group_drafts(*run.state.group_drafts);
    push_group_strip(*run.model, drafts->drafts, copy.selected);
  }

  // What the handlers, the tray actions and the reload share. Its client talks to nobody until
  // the controller runs (step 18); the tray's actions, which come from the loop, need none.
  auto no_controller = make_channel<controller::ControllerMessage>();
  run.context = std::make_shared<UiHandlerContext>(UiHandlerContext{
      .loop = run.loop,
      .client = controller::make_controller_client(std::move(no_controller.first))});
  UiHandlerContext& context = *run.context;
  context.window = weak;
  context.platform = &platform;
  context.state = run.state;
  context.values = run.values;
  context.overrides_path = run.overrides_path;
  std::weak_ptr<UiWindow> ui_window = run.window;
  context.hide_window = [ui_window]() -> Status<> {
    auto window = ui_window.lock();
    if (!window) return {};
    return window->hide();
  };
  context.show_flyout = [flyout](QuickAccessWindowModel& window, bool play_intro) {
    (void)show_flyout(window, flyout.context(), play_intro);
  };
  context.refresh_flyout = [flyout](QuickAccessWindowModel&) {
    refresh_flyout_placement(flyout.model, flyout.context());
  };

  // 13. The tray host and its icon; its status cell wakes it for the meter feed and the status.
  win32_flyout::TrayActionSink sink = [action = parts.tray_action, context,
                                       flyout](win32_flyout::TrayAction what) {
    if (action) {
      action(context, what);
      return;
    }
    dispatch_tray_action({flyout.context(), context.values.launch_intro_pending}, what);
  };
  auto tray_host =
      win32_flyout::create_tray_icon(platform, std::move(sink), toolkit.svg_rasterizer());
  if (!tray_host) return failed(tray_host.error());
  run.tray_host = std::move(*tray_host);
  run.tray_status = run.tray_host->status;

  // 14. The UI timer, flyout hidden or not, until the shutdown.
  run.ui_timer = std::make_unique<UiTimer>(
      run.loop, k_ui_timer_period,
      [feed = parts.feed_meter, weak, cell = std::weak_ptr<TrayStatusCell>(run.tray_status)] {
        auto held = cell.lock();
        if (!held) return;
        if (feed) {
          feed(weak, *held);
        } else {
          feed_taskbar_meter(weak, *held);
        }
      });

  // 15. The shared counters and flags are in `values`, made with the run.

  // 16. The reload listener; its target reloads and needs no controller.
  run.reload_target = std::make_shared<ShellConfigReload>(run.model, context);
  if (auto listening = config::start_config_reload_listener(
          *platform.kernel, run.loop, make_config_reload_context(run.reload_target, context));
      !listening)
    return failed(listening.error());

  // 17. The first fill; it shows its own failures.
  (void)apply_config_reload(weak, context);

  // 18. The controller thread, with the UI side its updates reach.
  auto seams = std::make_shared<StatusSeams>();
  seams->show_flyout = [flyout](QuickAccessWindowModel& window) {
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
  if (!started) return failed(started.error());
  run.controller.emplace(std::move(*started));
  run.client = controller::clone_controller_handle(*run.controller);
  context.client = *run.client;

  // 19. Every window callback's handler.
  register_ui_handlers(run.model, context);
  if (parts.registered) parts.registered(context);

  // 20. The first display discovery; a send that fails is ignored.
  controller::request_display_discovery(*run.client);

  // 21. The flyout, with the intro when it was not turned off.
  if (open)
    show_flyout_with_pending_intro(*run.model, flyout.context(), *run.values.launch_intro_pending);

  // 22, 23. The event loop until a quit request.
  diagnostics::log_event(Level::Info, "tray", "event-loop-start", std::nullopt,
                         "UI toolkit event loop started");
  auto ran = run.loop->run();
  if (ran) {
    diagnostics::log_event(Level::Info, "tray", "event-loop-stop", std::nullopt,
                           "UI toolkit event loop stopped");
  }

  // The drafts are saved and the controller stopped even when the loop failed: a running mapping
  // would otherwise be abandoned with its virtual displays. A profile created or renamed just
  // before the quit is the one the edits go into, its result applied or not.
  apply_finished_profile_revision(context);
  {
    auto metadata = lock_display_metadata(*run.state.display_metadata);
    auto drafts = lock_group_drafts(*run.state.group_drafts);
    const std::size_t selected = selected_position(run.state);
    capture_group_form(*run.model, metadata->entries, drafts->drafts, selected,
                       context.sampling_default);
    if (!save_group_drafts(*run.model, drafts->drafts, selected, context)) {
      diagnostics::log_event(Level::Warn, "ui", "shutdown-save", std::nullopt,
                             run.model->error_text());
    }
  }
  controller::shutdown_controller(std::move(*run.controller));
  run.controller.reset();

  run.release(platform.input);
  if (!ran) return fail(ran.error());
  return {};
}

}  // namespace zavo::ui::shell
