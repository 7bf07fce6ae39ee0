#pragma once
// The rendering page: its switches are the selected group's, saved with the drafts.
#include "ui/shell/core/context.h"
#include "ui/shell/core/ui_loop.h"

namespace zavo::ui::shell {

// Takes the page's switches into the selected draft and saves the drafts; nothing while a
// mapping runs or is busy.
void handle_rendering_settings_changed(const WeakWindow& window, const UiHandlerContext& context);

}  // namespace zavo::ui::shell
