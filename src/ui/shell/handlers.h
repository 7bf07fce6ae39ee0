#pragma once
// The window's callback handlers, installed once before the UI loop starts. Each handler holds
// a weak window handle and the shared state it needs; it acts only on the UI thread while the
// window exists.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "base/result.h"
#include "controller/messages.h"
#include "platform/platform.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/form_values.h"
#include "ui/shell/presenter_state.h"
#include "ui/shell/ui_loop.h"

namespace zavo::ui::shell {

struct UiHandlerContext {
  std::shared_ptr<UiLoop> loop;
  // The window the handlers were installed on (`register_ui_handlers` fills it in).
  WeakWindow window{};
  // The machine the profile store lives on.
  platform::Platform* platform = nullptr;
  controller::ControllerClient client;
  PresenterState state{};
  SharedValues values{};
  std::filesystem::path overrides_path{};
  // The renderer's default for groups that leave high-performance sampling unset, worked out
  // once per process.
  bool sampling_default = true;
  // The toolkit's hide of the quick-access window.
  std::function<Status<>()> hide_window{};
  // Places the flyout again for the window's size and redraws it.
  std::function<void(QuickAccessWindowModel&)> refresh_flyout{};
  // Shows the flyout beside its anchor, with the launch intro when asked for.
  std::function<void(QuickAccessWindowModel&, bool play_intro)> show_flyout{};
  // Stands in for the profile store in tests: told each save of the drafts in place of the
  // store; the store's refusal when it refuses.
  std::function<Status<>(const std::vector<ResolvedGroup>&, std::size_t)> save_drafts{};
  // Starts a profile action's worker on a thread of its own; the error when no thread could be
  // had. Unset: an unnamed thread that nobody joins.
  std::function<Status<>(std::function<void()> body)> spawn_profile_worker{};
  // Applies the stored active profile after a switch or a deletion changed it: at once, or by
  // stopping the running mapping, reloading after the stop and starting it again. Unset:
  // `register_ui_handlers` makes it `apply_or_defer_profile_change`.
  std::function<void(QuickAccessWindowModel&)> apply_profile_change{};
};

// Installs the 41 handlers in order through the window's setters. The two intro callbacks keep
// the window's own handlers.
void register_ui_handlers(const std::shared_ptr<QuickAccessWindowModel>& window,
                          const UiHandlerContext& context);

// Back to the main view from any page, then a flyout refresh on the next turn.
void handle_back_to_main_view(const WeakWindow& window, const UiHandlerContext& context);
// Hides the window; a failed hide is ignored.
void handle_hide_window(const WeakWindow& window, const UiHandlerContext& context);
// On the next turn of the loop, places the flyout again and redraws it.
void schedule_flyout_refresh(const WeakWindow& window, const UiHandlerContext& context);

// Saves the resolved drafts into the active profile, with the group at `selected` as the
// profile's selected group, refusing when the stored profile changed since the UI loaded it.
// The window shows the save as busy; a refusal is the caller's to show.
Status<> save_drafts_to_active_profile(QuickAccessWindowModel& window,
                                       const UiHandlerContext& context,
                                       const std::vector<ResolvedGroup>& groups,
                                       std::size_t selected);

// The "Map on login" switch, saved into the profile store; shown only once saved.
void handle_set_map_on_login(const WeakWindow& window, const UiHandlerContext& context,
                             bool enabled);
// Hides the launch intro for good: now, for later openings, and in the profile store.
void handle_dismiss_launch_intro(const WeakWindow& window, const UiHandlerContext& context);

// Clears `profile_action_busy` while no newer profile action started: at once, or 800 ms later.
void release_profile_busy(const WeakWindow& window, const std::shared_ptr<UiLoop>& loop,
                          std::uint64_t action, bool delayed);

}  // namespace zavo::ui::shell
