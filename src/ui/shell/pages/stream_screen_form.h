#pragma once
// The stream-only screen page: the screen that remote viewers use, described by pixels,
// diagonal, refresh, aspect ratio and direction; its suggestions, its preview and its save.
#include <cstdint>
#include <optional>

#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/context.h"
#include "ui/shell/core/ui_loop.h"
#include "ui/shell/drafts/geometry_view.h"
#include "virtual_display/geometry.h"

namespace zavo::ui::shell {

// The width and height suggestions and the reduced-ratio note of the typed size.
void refresh_stream_screen_hints(QuickAccessWindowModel& window);
// Checks the form against the shared reference and shows the planned mode, or the first problem
// in `stream_form_error`; the mode when the screen is valid.
std::optional<virtual_display::VirtualMode> refresh_stream_screen_preview(
    QuickAccessWindowModel& window, const DisplayList& displays);

void handle_open_stream_screen_page(const WeakWindow& window, const UiHandlerContext& context);
void handle_stream_screen_edited(const WeakWindow& window, const UiHandlerContext& context);
void handle_save_stream_screen(const WeakWindow& window, const UiHandlerContext& context);

}  // namespace zavo::ui::shell
