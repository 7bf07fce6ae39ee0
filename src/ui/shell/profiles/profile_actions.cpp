/*
 * Saves two launch preferences to the configuration store: mapping on login, and no longer showing
 * the launch intro. Each resolves the store paths first, and a path or write failure ends up in
 * the window's error line.
 */
#include "ui/shell/profiles/profile_actions.h"

#include <string>

#include "config/profile_operations.h"
#include "config/store_paths.h"
#include "diagnostics/log.h"
#include "ui/shell/core/failure.h"

namespace zavo::ui::shell {

void handle_set_map_on_login(const WeakWindow& window, const UiHandlerContext& context,
                             bool enabled) {
  auto shown = window.get();
  if (!shown) return;
  if (!context.platform) return;
  Status<> saved = [&]() -> Status<> {
    auto paths = config::config_store_paths(*context.platform);
    if (!paths) return fail(paths.error());
    return config::set_auto_map_on_login(*context.platform, *paths, enabled);
  }();
  if (saved) {
    // Set only after the store accepted the value, so a failed save leaves the model's setting
    // unchanged.
    shown->set_map_on_login_enabled(enabled);
  } else {
    show_failure(*shown, "map-on-login", "Couldn’t save login preference: " + saved.error());
  }
}

void handle_dismiss_launch_intro(const WeakWindow& window, const UiHandlerContext& context) {
  // The generation and the pending flag change even when the window is already gone.
  launch_intro_generation.fetch_add(1);
  context.values.launch_intro_pending->store(false);
  auto shown = window.get();
  if (!shown) return;
  // The intro is hidden before the save, so a failed write costs only the stored preference, not
  // the dismissal.
  shown->set_launch_intro_visible(false);
  if (!context.platform) return;
  Status<> saved = [&]() -> Status<> {
    auto paths = config::config_store_paths(*context.platform);
    if (!paths) return fail(paths.error());
    return config::set_launch_intro_disabled(*context.platform, *paths, true);
  }();
  if (!saved) {
    diagnostics::log_event(diagnostics::Level::Warn, "ui", "disable-launch-intro", std::nullopt,
                           saved.error());
    show_failure(*shown, {}, "Couldn’t save the launch logo preference: " + saved.error());
  }
}

}  // namespace zavo::ui::shell
