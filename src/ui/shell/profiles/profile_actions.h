#pragma once
// The two preferences of the profile store that the window sets: the login switch and the launch
// intro.
#include "ui/shell/core/context.h"
#include "ui/shell/core/ui_loop.h"

namespace zavo::ui::shell {

// The "Map on login" switch, saved into the profile store; shown only once saved.
void handle_set_map_on_login(const WeakWindow& window, const UiHandlerContext& context,
                             bool enabled);
// Hides the launch intro for good: now, for later openings, and in the profile store.
void handle_dismiss_launch_intro(const WeakWindow& window, const UiHandlerContext& context);

}  // namespace zavo::ui::shell
