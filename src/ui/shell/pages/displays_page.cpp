/*
 * Turns the display list and saved overrides into editable rows, and the rows back into overrides
 * on a save. An edit handler checks that edits are allowed, locks the display metadata, changes a
 * copy of the row, recomputes its size and problem texts and writes it back; the page's savable
 * flag is then worked out again. Saving parses the rows' texts afresh, writes the file, and only
 * then updates the overrides and display entries in memory and the group drafts built on them.
 * Locks are taken in the order metadata, overrides, drafts.
 */
#include "ui/shell/pages/displays_page.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/text.h"
#include "diagnostics/log.h"
#include "ui/shell/core/navigation.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/geometry_view.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/main_view/display_choices.h"

namespace zavo::ui::shell {

namespace {

// The result points into `displays`, so it holds only while the list stays unchanged; the handlers
// keep the metadata lock for that long.
const controller::DisplayEntry* find_display_ignoring_case(const DisplayList& displays,
                                                           std::string_view id) {
  for (const controller::DisplayEntry& display : displays) {
    if (ascii_iequals(display.id, id)) return &display;
  }
  return nullptr;
}

const DisplayRowData* find_row(const std::vector<DisplayRowData>& rows, std::string_view id) {
  for (const DisplayRowData& row : rows) {
    if (ascii_iequals(row.display_id, id)) return &row;
  }
  return nullptr;
}

// Halves round away from zero: 597.5 gives "598".
std::string whole_millimetres(double value) {
  return to_decimal(static_cast<std::int64_t>(std::llround(value)));
}

std::string size_text(double width_mm, double height_mm) {
  return whole_millimetres(width_mm) + " × " + whole_millimetres(height_mm) + " mm";
}

bool mapping_active(const QuickAccessWindowModel& window) {
  return window.mapping_running() || window.mapping_busy();
}

// Stricter than the test for opening the page or asking for a new display list: with overrides
// that did not load, the page can still be opened, but not edited or saved.
bool edits_refused(const QuickAccessWindowModel& window) {
  return mapping_active(window) || window.display_overrides_invalid();
}

// Changes the row at `row` by `change` and checks it again against its display; nothing for a
// row that is not there or whose display is gone.
template <class Change>
void edit_display_row(QuickAccessWindowModel& window, const DisplayList& displays, std::int32_t row,
                      Change change) {
  if (row < 0 || static_cast<std::size_t>(row) >= window.display_rows().size()) return;
  const auto at = static_cast<std::size_t>(row);
  // The change is made on a copy and put back whole, so the window does not get a row whose texts
  // and computed size disagree.
  DisplayRowData data = window.display_rows()[at];
  const controller::DisplayEntry* display = find_display_ignoring_case(displays, data.display_id);
  if (!display) return;
  change(data);
  recompute_display_row(data, *display);
  window.set_display_row(at, std::move(data));
  update_display_settings_savable(window);
}

}  // namespace

DisplayRowData display_row_from_entry(const controller::DisplayEntry& entry,
                                      const std::vector<DisplayRowData>& previous) {
  DisplayRowData row;
  row.source_text = entry.edid_refresh_millihz
                        ? "EDID · " + refresh_text_of_millihz(*entry.edid_refresh_millihz)
                        : "Current · " + refresh_text_of_millihz(entry.current_refresh_millihz);
  // The width and height are read only once known() has confirmed them. A panel of 597 by 336 mm
  // has a diagonal of about 685 mm, shown as 27.0 inches.
  if (entry.edid_physical_size.known()) {
    const double mm =
        std::hypot(*entry.edid_physical_size.width_mm, *entry.edid_physical_size.height_mm);
    row.edid_diagonal_text = to_fixed(mm / k_millimetres_per_inch, 1);
  }
  row.display_id = entry.id;
  row.display_name = entry.name;
  row.resolution_text = to_decimal(entry.native_width) + " × " + to_decimal(entry.native_height);
  // A kept row wins over the saved override even where its text is empty, so a value the user has
  // just cleared does not come back when the display list is refreshed.
  if (const DisplayRowData* kept = find_row(previous, entry.id)) {
    row.refresh_text = kept->refresh_text;
    row.diagonal_text = kept->diagonal_text;
    row.aspect_index = kept->aspect_index;
  } else {
    if (entry.refresh_override_millihz) {
      row.refresh_text = refresh_text_of_millihz(*entry.refresh_override_millihz);
    }
    if (entry.diagonal_override)
      row.diagonal_text = diagonal_text_of_inches(*entry.diagonal_override);
    // Index 0 stands for no chosen ratio, so list positions are shifted by one: a match at
    // position 2 is stored as 3. The casts keep the fraction, as 16 / 9 in integers would be 1.
    if (entry.aspect_override) {
      row.aspect_index =
          1 + nearest_ratio_index(static_cast<double>(entry.aspect_override->width) /
                                  static_cast<double>(entry.aspect_override->height));
    }
  }
  recompute_display_row(row, entry);
  return row;
}

// Checks the refresh first and the geometry second, with one problem text between them: a geometry
// error replaces a refresh error. A bad refresh alone still lets the size be computed.
void recompute_display_row(DisplayRowData& row, const controller::DisplayEntry& entry) {
  row.problem_text.clear();
  // An empty or blank refresh is valid and means that no correction is wanted.
  if (!trim_unicode_whitespace(row.refresh_text).empty()) {
    if (auto refresh = parse_refresh_millihz(row.refresh_text); !refresh) {
      row.problem_text = refresh.error();
    }
  }
  auto geometry = parse_display_override_geometry(entry.native_width, entry.native_height,
                                                  row.diagonal_text, row.aspect_index);
  if (!geometry) {
    row.problem_text = geometry.error();
    row.size_text.clear();
    return;
  }
  // The geometry has two layers: the outer one failed above if the input was bad, the inner one is
  // empty when the row gives no correction. The measured EDID size is then shown instead, if there
  // is one.
  if (*geometry) {
    const double a = (*geometry)->aspect_ratio ? (*geometry)->aspect_ratio->width
                                               : static_cast<double>(entry.native_width);
    const double b = (*geometry)->aspect_ratio ? (*geometry)->aspect_ratio->height
                                               : static_cast<double>(entry.native_height);
    // Only the proportion of a to b counts, so pixels serve as well as a ratio. For 27 inches at
    // 16:9, l is about 18.36 and d is 685.8 mm, which gives 598 × 336 mm.
    const double l = std::hypot(a, b);
    const double d = (*geometry)->diagonal_inches * k_millimetres_per_inch;
    row.size_text = size_text(a * d / l, b * d / l);
  } else if (entry.edid_physical_size.known()) {
    row.size_text =
        size_text(*entry.edid_physical_size.width_mm, *entry.edid_physical_size.height_mm);
  } else {
    row.size_text = "Size unavailable";
  }
}

void push_display_rows(QuickAccessWindowModel& window, const DisplayList& displays, bool keep) {
  // Copied before the rows are replaced below, because display_row_from_entry looks up the typed
  // values in it. Without `keep` the list is empty and the overrides fill each row.
  const std::vector<DisplayRowData> previous =
      keep ? window.display_rows() : std::vector<DisplayRowData>{};
  std::vector<DisplayRowData> rows;
  rows.reserve(displays.size());
  for (const controller::DisplayEntry& display : displays) {
    rows.push_back(display_row_from_entry(display, previous));
  }
  window.set_display_rows(std::move(rows));
  update_display_settings_savable(window);
}

void update_display_settings_savable(QuickAccessWindowModel& window) {
  const std::vector<DisplayRowData>& rows = window.display_rows();
  const bool invalid = window.display_overrides_invalid();
  // The test for rows is needed because all_of is true for an empty list.
  const bool savable = !rows.empty() && !invalid &&
                       std::all_of(rows.begin(), rows.end(), [](const DisplayRowData& row) {
                         return row.problem_text.empty();
                       });
  window.set_display_settings_savable(savable);
  // The message of a failed save goes away with the next edit or refresh of the rows. While the
  // overrides are invalid, the message is left standing.
  if (!invalid) window.set_display_settings_error("");
}

void set_display_row_geometry(QuickAccessWindowModel& window, const DisplayList& displays,
                              std::int32_t row, const std::string& diagonal, std::int32_t aspect) {
  edit_display_row(window, displays, row, [&](DisplayRowData& data) {
    data.diagonal_text = diagonal;
    data.aspect_index = aspect;
  });
}

// Works on a copy of `current`, so a failure at any display leaves the caller's overrides as they
// were. The texts are parsed again here instead of relying on the rows' problem texts.
Result<config::DisplayOverrides> build_display_overrides_from_rows(
    const config::DisplayOverrides& current, const DisplayList& displays,
    const std::vector<DisplayRowData>& rows) {
  if (displays.empty()) return fail("No connected screens");
  config::DisplayOverrides next = current;
  for (const controller::DisplayEntry& display : displays) {
    const DisplayRowData* row = find_row(rows, display.id);
    if (!row) return fail(display.name + ": screen is no longer available");

    // Stays empty for a blank text and is passed on that way, so that the row's lack of a refresh
    // is applied too.
    std::optional<std::uint32_t> refresh;
    if (!trim_unicode_whitespace(row->refresh_text).empty()) {
      auto parsed = parse_refresh_millihz(row->refresh_text);
      if (!parsed) return fail(parsed.error());
      refresh = *parsed;
    }
    if (auto set = config::set_display_refresh_override(next, display.id, refresh); !set) {
      return fail(set.error());
    }

    auto geometry = parse_display_override_geometry(display.native_width, display.native_height,
                                                    row->diagonal_text, row->aspect_index);
    if (!geometry) return fail(display.name + ": " + geometry.error());
    // With no geometry in the row, the display's entries are removed from the list, whatever the
    // case of their id, and there is nothing left to set.
    if (!*geometry) {
      std::erase_if(next.displays, [&](const config::DisplayOverride& entry) {
        return ascii_iequals(entry.display_id, display.id);
      });
      continue;
    }
    if (auto set = config::set_display_override(next, display.id, (*geometry)->diagonal_inches,
                                                (*geometry)->aspect_ratio);
        !set) {
      return fail(set.error());
    }
  }
  return next;
}

void handle_open_displays_page(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  if (mapping_active(*shown)) return;
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  // Every opening starts from the saved values; what was typed and not saved is dropped.
  push_display_rows(*shown, metadata->entries, false);
  shown->set_current_page(static_cast<kind::Int>(QuickAccessPage::Displays));
  // The fresh list comes back as a display-list update, which keeps what is typed by then.
  controller::request_display_discovery(context.client);
  schedule_flyout_refresh(window, context);
}

// Leaves the rows alone; they change once the new list arrives.
void handle_reread_display_edid(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  if (mapping_active(*shown)) return;
  controller::request_display_discovery(context.client);
}

void handle_set_display_row_value(const WeakWindow& window, const UiHandlerContext& context,
                                  std::int32_t row, const std::string& diagonal,
                                  std::int32_t aspect) {
  auto shown = window.get();
  if (!shown) return;
  if (edits_refused(*shown)) return;
  // Held until the edit is done, since the edit works through a pointer into these entries.
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  set_display_row_geometry(*shown, metadata->entries, row, diagonal, aspect);
}

// Clears the diagonal and the ratio together and leaves the typed refresh as it is.
void handle_clear_display_row_value(const WeakWindow& window, const UiHandlerContext& context,
                                    std::int32_t row) {
  auto shown = window.get();
  if (!shown) return;
  if (edits_refused(*shown)) return;
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  set_display_row_geometry(*shown, metadata->entries, row, "", 0);
}

// Changes the refresh alone, so the row's diagonal and ratio are kept and checked again with it.
void handle_set_display_row_refresh(const WeakWindow& window, const UiHandlerContext& context,
                                    std::int32_t row, const std::string& refresh) {
  auto shown = window.get();
  if (!shown) return;
  if (edits_refused(*shown)) return;
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  edit_display_row(*shown, metadata->entries, row,
                   [&](DisplayRowData& data) { data.refresh_text = refresh; });
}

// Any failure returns before the overrides in memory change and before the page is left, so the
// user's text stays on screen next to the error.
void handle_save_display_settings(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  if (edits_refused(*shown)) return;
  const PresenterState& state = context.state;
  auto metadata = lock_display_metadata(*state.display_metadata);
  const std::vector<DisplayRowData> rows = shown->display_rows();
  auto overrides = lock_display_overrides(*state.display_overrides);
  auto next = build_display_overrides_from_rows(overrides->overrides, metadata->entries, rows);
  if (!next) {
    shown->set_display_settings_error(next.error());
    return;
  }
  // A shell without a machine has no file to write; the page still takes the values.
  if (context.platform) {
    // The file comes before the memory: if the write fails, the running shell still agrees with
    // what was last saved.
    if (auto saved = config::save_display_overrides(*context.platform,
                                                    context.overrides_path.string(), *next);
        !saved) {
      // Recorded, so that the diagnostics page has the reason too.
      diagnostics::log_event(diagnostics::Level::Error, "ui", "save-display-settings", std::nullopt,
                             saved.error());
      shown->set_display_settings_error(saved.error());
      return;
    }
  }
  overrides->overrides = std::move(*next);
  // Must come before the drafts are refreshed, as their sizing requests, labels and choices are
  // all built from these entries.
  apply_display_overrides(metadata->entries, overrides->overrides);
  {
    // Locked in its own block, so the drafts are free again before the page changes and the flyout
    // refresh is scheduled.
    auto drafts = lock_group_drafts(*state.group_drafts);
    refresh_draft_sizing_requests(drafts->drafts, metadata->entries);
    for (GroupDraft& draft : drafts->drafts) draft.label = draft_label(draft, metadata->entries);
    build_display_choices(*shown, metadata->entries, drafts->drafts, selected_position(state),
                          context.sampling_default);
  }
  shown->set_current_page(static_cast<kind::Int>(QuickAccessPage::MainView));
  schedule_flyout_refresh(window, context);
}

}  // namespace zavo::ui::shell
