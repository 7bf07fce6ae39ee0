/*
 * Checks the typed width, height, diagonal and ratio of a group's reference display, previews the
 * virtual mode they give, and saves them into the selected group draft. Edits on the page only
 * recompute the form; the save handlers run the checks again, then capture the form into the draft
 * and store it. The window's geometry_savable flag carries the verdict between these steps.
 * Handlers lock the display metadata first and the drafts second.
 */
#include "ui/shell/pages/manual_reference_form.h"

#include "ui/shell/core/navigation.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/main_view/display_choices.h"
#include "ui/shell/pages/stream_screen_form.h"

namespace zavo::ui::shell {

namespace {

// Leaves the savable flag alone; the refresh has already cleared it before this is called.
void show_problem(QuickAccessWindowModel& window, const std::string& message) {
  window.set_manual_form_title("Check the values");
  window.set_manual_form_subtitle("");
  window.set_config_error_text(message);
}

// Recomputes the geometry, then captures and saves when it can be saved; false when it cannot be
// saved yet.
Result<bool> save_geometry(QuickAccessWindowModel& window, const UiHandlerContext& context,
                           const DisplayList& displays) {
  // Has three results: an error when storing failed, false when the values cannot be saved yet,
  // true when they were stored. The drafts are not locked until both checks have passed.
  refresh_group_geometry(window, displays);
  if (!window.geometry_savable()) return false;
  // The save refuses a planned size no virtual display can take: the form says so first.
  refresh_manual_reference_form(window, displays);
  // Tested again because the form refresh clears the flag and goes through its own checks,
  // including the one on size.
  if (!window.geometry_savable()) return false;
  auto drafts = lock_group_drafts(*context.state.group_drafts);
  const std::size_t selected = selected_position(context.state);
  // The capture comes first, as both the strip and the save read the drafts it fills.
  capture_group_form(window, displays, drafts->drafts, selected, context.sampling_default);
  push_group_strip(window, drafts->drafts, selected);
  if (auto saved = save_group_drafts(window, displays, drafts->drafts, selected, context); !saved)
    return fail(std::move(saved.error()));
  return true;
}

}  // namespace

void refresh_manual_reference_form(QuickAccessWindowModel& window, const DisplayList& displays) {
  const auto width = preset_suggestion(window.reference_width_text(), k_preset_widths);
  window.set_reference_width_suggestion(width ? width->suggestion : "");
  window.set_reference_width_completion(width ? width->completion : "");
  const auto height = preset_suggestion(window.reference_height_text(), k_preset_heights);
  window.set_reference_height_suggestion(height ? height->suggestion : "");
  window.set_reference_height_completion(height ? height->completion : "");
  window.set_config_error_text("");
  // Cleared up front, so each early return below leaves the form unsavable.
  window.set_geometry_savable(false);

  GeometryOutcome outcome = build_group_sizing_request(window, displays);
  if (!outcome) {
    show_problem(window, outcome.error());
    return;
  }
  // Incomplete input is not an error: the form asks for the measurements and shows no error text.
  if (!*outcome) {
    window.set_manual_form_title("Enter display measurements");
    window.set_manual_form_subtitle("Enter pixels, diagonal inches, and aspect ratio");
    return;
  }
  auto mode = virtual_display::compute_virtual_mode(**outcome);
  if (!mode) {
    show_problem(window, mode.error().message());
    return;
  }
  // A request can give a mode whose size is still refused, so the computed width and height get a
  // check of their own.
  if (auto size = virtual_display::check_virtual_size(mode->width, mode->height); !size) {
    show_problem(window, size.error());
    return;
  }
  show_geometry_preview(window, *mode, false);
}

void handle_open_manual_reference_page(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  shown->set_current_page(static_cast<kind::Int>(QuickAccessPage::ManualReference));
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  refresh_manual_reference_form(*shown, metadata->entries);
  schedule_flyout_refresh(window, context);
}

void handle_manual_reference_preset_picked(const WeakWindow& window,
                                           const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  refresh_manual_reference_form(*shown, metadata->entries);
}

void handle_manual_reference_edited(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  // On the form page an edit only updates the preview; nothing is stored until the user saves.
  if (shown->current_page() == static_cast<kind::Int>(QuickAccessPage::ManualReference)) {
    refresh_manual_reference_form(*shown, metadata->entries);
    return;
  }
  // Raised by the main view after one of the group's choices changed: saved as it stands, and
  // the preview follows the new choice.
  take_main_view_choice(*shown, metadata->entries, context);
}

void handle_leave_form_page(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  shown->set_current_page(static_cast<kind::Int>(QuickAccessPage::MainView));
  {
    // What was typed on the page and not saved is dropped: the fields and the main view's sizing
    // show the selected draft again.
    auto metadata = lock_display_metadata(*context.state.display_metadata);
    // Taken after the metadata, in the same order as in the save. Both locks end with this block,
    // before the flyout refresh is scheduled.
    auto drafts = lock_group_drafts(*context.state.group_drafts);
    build_display_choices(*shown, metadata->entries, drafts->drafts,
                          selected_position(context.state), context.sampling_default);
  }
  schedule_flyout_refresh(window, context);
}

void handle_save_manual_reference(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  // The metadata lock spans the whole save, so the checks and the capture see the same display
  // list.
  auto saved = save_geometry(*shown, context, metadata->entries);
  if (!saved) {
    // The page is left only after a real save. If the values cannot be saved yet, neither branch
    // runs and the form keeps showing what is wrong or missing.
    show_group_save_failure(*shown, context, saved.error());
  } else if (*saved) {
    shown->set_current_page(static_cast<kind::Int>(QuickAccessPage::MainView));
    schedule_flyout_refresh(window, context);
  }
}

// Takes the same steps as the page's save but stays on the current page. Values that cannot be
// saved yet leave the drafts untouched.
void handle_group_geometry_edited(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  (void)save_geometry(*shown, context, metadata->entries);
}

}  // namespace zavo::ui::shell
