#pragma once
// What every handler of the window carries: the loop, the window, the machine, the controller's
// client, the presenter state and the seams the run and the tests fill in.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "base/result.h"
#include "controller/messages.h"
#include "platform/platform.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/group_draft.h"
#include "ui/shell/core/presenter_state.h"
#include "ui/shell/core/ui_loop.h"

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

}  // namespace zavo::ui::shell
