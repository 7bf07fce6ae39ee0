#pragma once
// The manual reference page: the shared reference display described by hand (pixels, diagonal,
// aspect ratio, direction), with its preset suggestions, the planned size and scale after every
// edit, and its saves; and the geometry edits of the selected group, which save the same way.
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/context.h"
#include "ui/shell/core/ui_loop.h"
#include "ui/shell/drafts/geometry_view.h"

namespace zavo::ui::shell {

// The suggestions, the title, subtitle and problem text, and whether the geometry can be saved.
void refresh_manual_reference_form(QuickAccessWindowModel& window, const DisplayList& displays);

void handle_open_manual_reference_page(const WeakWindow& window, const UiHandlerContext& context);
void handle_manual_reference_preset_picked(const WeakWindow& window,
                                           const UiHandlerContext& context);
void handle_manual_reference_edited(const WeakWindow& window, const UiHandlerContext& context);
void handle_save_manual_reference(const WeakWindow& window, const UiHandlerContext& context);
void handle_group_geometry_edited(const WeakWindow& window, const UiHandlerContext& context);
// Back (or Escape) from the manual reference or the stream-only screen page: the main view, with
// the page's fields and the sizing filled from the selected draft again, since only a page's
// Save puts its values into the group.
void handle_leave_form_page(const WeakWindow& window, const UiHandlerContext& context);

}  // namespace zavo::ui::shell
