#pragma once
// The two choices the main view's drop-downs write back, read from the window: the target of
// the selected group and the profile's shared reference.
#include <cstdint>
#include <optional>
#include <string>

#include "config/model.h"
#include "ui/model/quick_access_window_model.h"

namespace zavo::ui::shell {

// The id of the target choice at `index`; none for a negative index or one without a row.
std::optional<std::string> target_choice_id(const QuickAccessWindowModel& window,
                                            std::int32_t index);

// The reference choice shown: Manual (the entry after the display ids, which has no id of its
// own), a display id, or none.
std::optional<config::ReferenceSource> selected_reference_choice(
    const QuickAccessWindowModel& window);

}  // namespace zavo::ui::shell
