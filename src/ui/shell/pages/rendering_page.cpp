/*
 * Stores a changed setting at once: the window's form is captured into the selected draft, the
 * drafts are saved, and a refused save is shown in the window.
 */
#include "ui/shell/pages/rendering_page.h"

#include "ui/shell/drafts/group_drafts.h"

namespace zavo::ui::shell {

void handle_rendering_settings_changed(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  if (shown->mapping_running() || shown->mapping_busy()) return;
  const PresenterState& state = context.state;
  // Display metadata is locked before the drafts, as in the stream screen's save and the
  // configuration reload; opposite orders could deadlock.
  auto metadata = lock_display_metadata(*state.display_metadata);
  auto drafts = lock_group_drafts(*state.group_drafts);
  const std::size_t selected = selected_position(state);
  capture_group_form(*shown, metadata->entries, drafts->drafts, selected, context.sampling_default);
  if (auto saved = save_group_drafts(*shown, metadata->entries, drafts->drafts, selected, context);
      !saved)
    show_group_save_failure(*shown, context, saved.error());
}

}  // namespace zavo::ui::shell
