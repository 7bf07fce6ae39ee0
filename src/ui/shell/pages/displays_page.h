#pragma once
// The displays page: one row per connected physical display with what was measured for it, and
// the three corrections the user may type (diagonal, aspect ratio, refresh), saved as the
// per-display overrides file. The rows live only in the window; typed values reach the
// overrides, the file and the display list through a successful save only.
//
// Rows are matched to displays by id with ASCII case ignored. Everything runs on the UI loop.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/overrides_store.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/context.h"
#include "ui/shell/core/ui_loop.h"
#include "ui/shell/core/update_sink.h"

namespace zavo::ui::shell {

// The row of a display. A previous row of the same display keeps what was typed into it; else
// the saved overrides fill the entries.
DisplayRowData display_row_from_entry(const controller::DisplayEntry& entry,
                                      const std::vector<DisplayRowData>& previous);
// The physical size the row's values give and why they cannot be saved (empty when they can).
void recompute_display_row(DisplayRowData& row, const controller::DisplayEntry& entry);

// Replaces the rows with one per display; with `keep`, what was typed into a row survives.
void push_display_rows(QuickAccessWindowModel& window, const DisplayList& displays, bool keep);
// The page may be saved when it has rows, every row is valid and the overrides file loaded.
void update_display_settings_savable(QuickAccessWindowModel& window);
// A new diagonal and aspect choice for the row at `row`; nothing for a row that is not there or
// whose display is gone.
void set_display_row_geometry(QuickAccessWindowModel& window, const DisplayList& displays,
                              std::int32_t row, const std::string& diagonal, std::int32_t aspect);

// The overrides the rows ask for, over `current`: connected displays get what their rows hold,
// the others keep theirs. The first row that cannot be saved gives the message shown.
Result<config::DisplayOverrides> build_display_overrides_from_rows(
    const config::DisplayOverrides& current, const DisplayList& displays,
    const std::vector<DisplayRowData>& rows);

void handle_open_displays_page(const WeakWindow& window, const UiHandlerContext& context);
void handle_reread_display_edid(const WeakWindow& window, const UiHandlerContext& context);
void handle_set_display_row_value(const WeakWindow& window, const UiHandlerContext& context,
                                  std::int32_t row, const std::string& diagonal,
                                  std::int32_t aspect);
void handle_clear_display_row_value(const WeakWindow& window, const UiHandlerContext& context,
                                    std::int32_t row);
void handle_set_display_row_refresh(const WeakWindow& window, const UiHandlerContext& context,
                                    std::int32_t row, const std::string& refresh);
void handle_save_display_settings(const WeakWindow& window, const UiHandlerContext& context);

}  // namespace zavo::ui::shell
