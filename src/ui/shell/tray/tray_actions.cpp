/*
 * Moves tray actions from the host's message handling onto the UI loop and runs them there.
 * `dispatch_tray_action` queues a copy of the context, and `on_tray_action` later quits the loop,
 * hides the flyout or shows it through `show_from_tray`. `feed_taskbar_meter` is separate from
 * that path and copies the window's meter state into the tray cell.
 */
#include "ui/shell/tray/tray_actions.h"

#include <utility>

#include "diagnostics/log.h"
#include "ui/shell/core/presenter_state.h"

namespace zavo::ui::shell {
namespace {

using diagnostics::Level;

void show_from_tray(QuickAccessWindowModel& model, const TrayActionContext& context) {
  // This tests the pointer, not the flag: the flag's value is left to the intro variant, which
  // gets the shared atomic itself.
  if (context.launch_intro_pending) {
    show_flyout_with_pending_intro(model, context.flyout, *context.launch_intro_pending);
  } else {
    (void)show_flyout(model, context.flyout, false);
  }
}

}  // namespace

void dispatch_tray_action(const TrayActionContext& context, TrayAction action) {
  const std::shared_ptr<UiLoop>& loop = context.flyout.loop;
  if (!loop || !loop->is_set_up()) {
    diagnostics::log_event(Level::Warn, "tray", "action-dispatch", std::nullopt,
                           "the UI event loop is not running");
    return;
  }
  // The queued closure holds the loop weakly: the loop's queue must not keep the loop alive.
  TrayActionContext queued = context;
  queued.flyout.loop.reset();
  loop->post([queued = std::move(queued), weak = std::weak_ptr<UiLoop>(loop), action] {
    // The closure's own copy is const, so a fresh copy takes the relocked loop and holds it only
    // while the action runs.
    TrayActionContext running = queued;
    running.flyout.loop = weak.lock();
    on_tray_action(running, action);
  });
}

void on_tray_action(const TrayActionContext& context, TrayAction action) {
  // Quit comes before the window lookup, so it still works once the window is gone.
  if (action == TrayAction::Quit) {
    diagnostics::log_event(Level::Info, "tray", "action", std::nullopt, "quit");
    if (context.flyout.loop) context.flyout.loop->quit();
    return;
  }
  auto model = context.flyout.model.get();
  if (!model) return;
  if (action == TrayAction::Toggle) {
    if (auto window = context.flyout.window.lock(); window && window->visible()) {
      (void)window->hide();
      return;
    }
  }
  show_from_tray(*model, context);
}

void feed_taskbar_meter(const WeakWindow& window, win32_flyout::TrayStatusCell& cell) {
  auto model = window.get();
  if (!model) return;
  win32_flyout::push_meter_values(
      cell, {.frame_rate = model->frame_rate(),
             .frame_rate_known = model->frame_rate_known(),
             .mapping_running = model->mapping_running(),
             .output_error = model->group_output_error(),
             .stream_only_without_local_rate = model->group_stream_only_output()});
}

}  // namespace zavo::ui::shell
