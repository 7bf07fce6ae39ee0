/*
 * Turns row positions of the window's drop-downs back into ids, checking each index against the id
 * list before it is used.
 */
#include "ui/shell/drafts/window_choices.h"

namespace zavo::ui::shell {

std::optional<std::string> target_choice_id(const QuickAccessWindowModel& window,
                                            std::int32_t index) {
  const auto& ids = window.target_screen_choice_ids();
  if (index < 0 || static_cast<std::size_t>(index) >= ids.size()) return std::nullopt;
  return ids[static_cast<std::size_t>(index)];
}

std::optional<config::ReferenceSource> selected_reference_choice(
    const QuickAccessWindowModel& window) {
  const std::int32_t index = window.reference_choice_index();
  const auto& ids = window.reference_choice_ids();
  // Manual has a details row but no id: with 3 ids and 4 details, index 3 is Manual. Without that
  // extra row the same index falls through to the range check and counts as no choice.
  if (index >= 0 && static_cast<std::size_t>(index) == ids.size() &&
      window.reference_choice_details().size() == ids.size() + 1) {
    return config::ReferenceSource{config::ReferenceSource::Manual{}};
  }
  if (index < 0 || static_cast<std::size_t>(index) >= ids.size()) return std::nullopt;
  return config::ReferenceSource{
      config::ReferenceSource::Display{ids[static_cast<std::size_t>(index)]}};
}

}  // namespace zavo::ui::shell
