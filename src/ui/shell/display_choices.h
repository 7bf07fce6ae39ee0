#pragma once
// The target and reference choices of the selected group, the push of that group into the
// window, and each draft's saved screens resolved against the current display list.
#include <cstddef>
#include <vector>

#include "base/result.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/geometry_view.h"
#include "ui/shell/group_draft.h"
#include "virtual_display/geometry.h"

namespace zavo::ui::shell {

// The sizing request of a draft against the displays; the first failing check's message.
Result<virtual_display::SizingRequest> build_draft_sizing_request(const GroupDraft& draft,
                                                                  const DisplayList& displays);

// A reference display that is still there gives every draft its current geometry; then each
// draft whose request can be built gets it as its stored sizing (the others keep theirs).
void refresh_draft_sizing_requests(std::vector<GroupDraft>& drafts, const DisplayList& displays);

// Pushes the selected group into the window: its rendering options, its stream-only form, its
// sizing strategy and the group strip. Nothing when `selected` is past the end.
void build_display_choices(QuickAccessWindowModel& window, const DisplayList& displays,
                           const std::vector<GroupDraft>& drafts, std::size_t selected,
                           bool sampling_default);

}  // namespace zavo::ui::shell
