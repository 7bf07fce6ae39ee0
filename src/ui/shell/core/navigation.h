#pragma once
// Moving between the window's pages and hiding it, shared by every page.
#include "ui/shell/core/context.h"
#include "ui/shell/core/ui_loop.h"

namespace zavo::ui::shell {

// Back to the main view from any page, then a flyout refresh on the next turn.
void handle_back_to_main_view(const WeakWindow& window, const UiHandlerContext& context);
// Hides the window; a failed hide is ignored.
void handle_hide_window(const WeakWindow& window, const UiHandlerContext& context);
// On the next turn of the loop, places the flyout again and redraws it.
void schedule_flyout_refresh(const WeakWindow& window, const UiHandlerContext& context);

}  // namespace zavo::ui::shell
