#pragma once
// The save of the drafts into the active profile, and the release of the busy flag that it and
// every profile action set.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/result.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/context.h"
#include "ui/shell/core/group_draft.h"
#include "ui/shell/core/ui_loop.h"

namespace zavo::ui::shell {

// Saves the resolved drafts into the active profile, with the group at `selected` as the
// profile's selected group, refusing when the stored profile changed since the UI loaded it.
// The window shows the save as busy; a refusal is the caller's to show.
Status<> save_drafts_to_active_profile(QuickAccessWindowModel& window,
                                       const UiHandlerContext& context,
                                       const std::vector<ResolvedGroup>& groups,
                                       std::size_t selected);

// Clears `profile_action_busy` while no newer profile action started: at once, or 800 ms later.
void release_profile_busy(const WeakWindow& window, const std::shared_ptr<UiLoop>& loop,
                          std::uint64_t action, bool delayed);

}  // namespace zavo::ui::shell
