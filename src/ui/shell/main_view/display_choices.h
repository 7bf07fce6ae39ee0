#pragma once
// The target and reference choices of the selected group, the push of that group into the
// window, and each draft's saved screens resolved against the current display list. Display ids
// are compared byte for byte here.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/model.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/context.h"
#include "ui/shell/core/group_draft.h"
#include "ui/shell/core/ui_loop.h"
#include "ui/shell/drafts/geometry_view.h"
#include "virtual_display/geometry.h"

namespace zavo::ui::shell {

// The display's summary, with " · Size unavailable" when it has no physical size.
std::string display_choice_detail(const controller::DisplayEntry& display);
// A display may be a target unless another mirror group uses it or it is the shared reference.
bool is_target_candidate(const controller::DisplayEntry& display,
                         const std::vector<std::string>& other_targets,
                         const std::vector<GroupDraft>& drafts);
// The positions whose display no mirror draft uses as its target.
std::vector<std::size_t> filter_unassigned_displays(const std::vector<std::size_t>& positions,
                                                    const std::vector<GroupDraft>& drafts,
                                                    const DisplayList& displays);

// Writes the reference lists and selects `source` in them; the chosen target is not offered.
void build_reference_choices(QuickAccessWindowModel& window, const DisplayList& displays,
                             const std::vector<GroupDraft>& drafts,
                             const std::optional<config::ReferenceSource>& source);

// Pushes the selected group into the window: its choices, rendering options, forms, preview, the
// group strip. Nothing when `selected` is past the end.
void build_display_choices(QuickAccessWindowModel& window, const DisplayList& displays,
                           const std::vector<GroupDraft>& drafts, std::size_t selected,
                           bool sampling_default);

// The sizing request of a draft against the displays; the first failing check's message.
Result<virtual_display::SizingRequest> build_draft_sizing_request(const GroupDraft& draft,
                                                                  const DisplayList& displays);

// A reference display that is still there gives every draft its current geometry; then each
// draft whose request can be built gets it as its stored sizing (the others keep theirs).
void refresh_draft_sizing_requests(std::vector<GroupDraft>& drafts, const DisplayList& displays);

// What the status line says of the selected group while nothing runs: "Ready to start" when its
// plan can be computed and saved, else the prompt for a missing target or stream-only screen, or
// the problem that keeps the plan from being computed.
std::string idle_status_detail(const QuickAccessWindowModel& window, const DisplayList& displays,
                               const std::vector<GroupDraft>& drafts, std::size_t selected);
// Writes `idle_status_detail` while the mapping is idle, needs no attention and no error shows.
void show_idle_status_detail(QuickAccessWindowModel& window, const DisplayList& displays,
                             const std::vector<GroupDraft>& drafts, std::size_t selected);

// Fails on the first saved target or reference that the displays no longer have, naming the
// group by its position.
Status<> check_drafts_against_displays(const std::vector<GroupDraft>& drafts,
                                       const DisplayList& displays);

void handle_target_screen_selected(const WeakWindow& window, const UiHandlerContext& context);
void handle_mapping_choice_changed(const WeakWindow& window, const UiHandlerContext& context);
// What follows a change of one of the main view's choices for the selected group, with the
// display metadata held: the stream-only preview follows it, the form is taken into the draft,
// the view shows the draft again and the drafts are saved, a refusal shown where the save failed.
void take_main_view_choice(QuickAccessWindowModel& window, const DisplayList& displays,
                           const UiHandlerContext& context);

}  // namespace zavo::ui::shell
