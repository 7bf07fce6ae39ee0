/*
 * Puts the flyout on screen beside its anchor and hides it again when a press lands elsewhere. The
 * show does its immediate work in a fixed order, then leaves a second placement and the intro's
 * timed steps to the loop. The queued closures hold the model and the window weakly and look them
 * up again when they run, so they do nothing once either is gone. Intro closures also carry the
 * number their intro was started under and compare it with the shared launch_intro_generation
 * counter, which is how a newer intro silences the timers of an older one.
 */
#include "ui/shell/tray/flyout_show.h"

#include <utility>

#include "diagnostics/log.h"
#include "ui/shell/core/presenter_state.h"

namespace zavo::ui::shell {
namespace {

using diagnostics::Level;

// The placement's view of the window, or nothing while the toolkit window or its native handle
// is gone.
std::optional<win32_flyout::FlyoutWindow> flyout_window(const FlyoutContext& context) {
  auto window = context.window.lock();
  if (!window) return std::nullopt;
  const auto handle = window->native_handle();
  if (!handle || *handle == 0) return std::nullopt;
  const PhysicalSize size = window->physical_size();
  return win32_flyout::FlyoutWindow{*handle, size.width, size.height};
}

// A missing query, a failed one and a machine without an address all give "--"; only the failure
// is logged.
std::string lan_endpoint_text(const FlyoutContext& context) {
  if (!context.lan_address) return "--";
  auto address = context.lan_address();
  if (!address) {
    diagnostics::log_event(Level::Warn, "ui", "lan-ip", std::nullopt, address.error());
    return "--";
  }
  return address->value_or("--");
}

// Runs a loop turn after the press that caused it, so the model and the window are looked up again
// here.
void on_flyout_click_outside(const WeakWindow& window, const FlyoutContext& context) {
  if (!window.get()) return;
  auto ui_window = context.window.lock();
  if (!ui_window) return;
  diagnostics::log_event(Level::Debug, "ui", "flyout-dismiss", std::nullopt,
                         "mouse pressed on desktop, taskbar, or fullscreen window");
  (void)ui_window->hide();
}

// What a closure queued in the loop carries: no reference back to the loop that holds it.
FlyoutContext without_loop(FlyoutContext context) {
  // The loop owns its queued closures; a closure holding the loop's shared pointer would form a
  // cycle that keeps both alive while it waits.
  context.loop.reset();
  return context;
}

}  // namespace

std::array<std::chrono::milliseconds, k_launch_intro_steps> launch_intro_step_delays() {
  std::array<std::chrono::milliseconds, k_launch_intro_steps> delays{};
  // 420 + 122.5 (k - 1), in half milliseconds so that the rounding half up stays exact.
  for (std::size_t k = 1; k <= k_launch_intro_steps; ++k) {
    // Step 2 gives 840 + 245 = 1085 halves, and (1085 + 1) / 2 = 543 ms for 542.5; step 17 gives
    // 4760 halves, so 2380 ms.
    const std::int64_t halves = 840 + 245 * static_cast<std::int64_t>(k - 1);
    delays[k - 1] = std::chrono::milliseconds((halves + 1) / 2);
  }
  return delays;
}

void place_flyout(const FlyoutContext& context) {
  if (!context.windows || !context.input) return;
  const auto flyout = flyout_window(context);
  if (!flyout) return;
  (void)win32_flyout::place_flyout(*context.windows, *context.input, context.anchors, *flyout);
}

void apply_launch_intro_step(const WeakWindow& window, std::uint64_t generation,
                             std::int32_t step) {
  if (launch_intro_generation.load() != generation) return;
  if (auto model = window.get()) model->set_launch_intro_step(step);
}

void end_launch_intro(const WeakWindow& window, std::uint64_t generation) {
  if (launch_intro_generation.load() != generation) return;
  if (auto model = window.get()) model->set_launch_intro_visible(false);
}

void refresh_flyout_placement(const WeakWindow& window, const FlyoutContext& context) {
  if (!window.get()) return;
  place_flyout(context);
  if (auto ui_window = context.window.lock()) ui_window->request_redraw();
}

bool show_flyout(QuickAccessWindowModel& window, const FlyoutContext& context, bool play_intro) {
  std::uint64_t generation = 0;
  if (play_intro) {
    // fetch_add returns the old count, so adding 1 gives this intro its own number. From here on
    // the timers of an earlier intro no longer match and do nothing.
    generation = launch_intro_generation.fetch_add(1) + 1;
    window.set_launch_intro_step(0);
    window.set_launch_intro_visible(true);
  }
  // Set before the first render, so that the first visible frame already carries the address.
  window.set_lan_endpoint_text(lan_endpoint_text(context));
  auto ui_window = context.window.lock();
  // No timer would end an intro over a window that is not shown.
  auto not_shown = [&] {
    if (play_intro) window.set_launch_intro_visible(false);
    return false;
  };
  if (!ui_window) return not_shown();

  place_flyout(context);
  // Rendered once before the first show so that the window does not appear empty.
  (void)ui_window->grab();
  if (auto shown = ui_window->show(); !shown) {
    diagnostics::log_event(Level::Warn, "ui", "flyout-show", std::nullopt, shown.error());
    return not_shown();
  }
  // Placement does nothing without a native handle, so it is repeated now that the window is shown
  // and its handle and size can be read.
  place_flyout(context);

  bool foreground = false;
  // A refused activation is only logged; the window still counts as shown.
  if (const auto flyout = flyout_window(context); flyout && context.set_foreground_window)
    foreground = context.set_foreground_window(flyout->handle);
  diagnostics::log_event_fmt(Level::Debug, "ui", "flyout-activate", std::nullopt,
                             "attempt=immediate foreground=", foreground);
  ui_window->request_redraw();

  if (!context.loop) return true;
  const WeakWindow& weak = context.model;
  // The zero delay puts this third placement on a later loop turn, once this function has returned
  // to the loop.
  context.loop->single_shot(std::chrono::milliseconds(0), [weak, placing = without_loop(context)] {
    refresh_flyout_placement(weak, placing);
  });
  if (!play_intro) return true;
  const auto delays = launch_intro_step_delays();
  for (std::size_t k = 1; k <= k_launch_intro_steps; ++k) {
    const auto step = static_cast<std::int32_t>(k);
    // Every delay counts from the show, not from the step before, so all timers are queued at
    // once. The end at 2660 ms comes 280 ms after step 17.
    context.loop->single_shot(delays[k - 1], [weak, generation, step] {
      apply_launch_intro_step(weak, generation, step);
    });
  }
  context.loop->single_shot(k_launch_intro_end,
                            [weak, generation] { end_launch_intro(weak, generation); });
  return true;
}

void show_flyout_with_pending_intro(QuickAccessWindowModel& window, const FlyoutContext& context,
                                    std::atomic<bool>& intro_pending) {
  const bool play_intro = take_flag(intro_pending);
  // Only a show that was meant to play the intro sets the flag again; a failed show without it
  // leaves the flag as it was.
  if (!show_flyout(window, context, play_intro) && play_intro) intro_pending.store(true);
}

win32_flyout::FlyoutPressCallback flyout_press_callback(const WeakWindow& window,
                                                        const FlyoutContext& context) {
  // The closure keeps its own copy of the context, so anchors changed later in the caller's
  // context do not reach it.
  return [window, context](std::int32_t x, std::int32_t y) {
    if (!window.get() || !context.windows) return;
    auto ui_window = context.window.lock();
    if (!ui_window || !ui_window->visible()) return;
    const auto handle = ui_window->native_handle();
    if (!handle) return;
    if (!win32_flyout::is_click_outside_flyout(*context.windows, context.anchors, *handle, {x, y}))
      return;
    // The hiding runs after the hook has returned.
    if (context.loop)
      context.loop->post(
          [window, hiding = without_loop(context)] { on_flyout_click_outside(window, hiding); });
  };
}

}  // namespace zavo::ui::shell
