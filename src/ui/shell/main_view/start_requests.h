#pragma once
// The run controls: a start captures and checks what is on screen, saves it, and sends the plan
// built from exactly the saved groups; stop and restart go to the controller as they are. The
// login auto-map starts the same way, once per process.
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "mapping/plan.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/context.h"
#include "ui/shell/core/ui_loop.h"
#include "ui/shell/core/update_sink.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/geometry_view.h"

namespace zavo::ui::shell {

// The saved-screen check, then each draft's sizing ("Group n: …"): whether a start may go on.
Status<> check_drafts_for_start(const std::vector<GroupDraft>& drafts, const DisplayList& displays);
// The plan of the resolved groups, in order, checked as the controller will check it.
Result<std::vector<mapping::MappingGroupRequest>> build_mapping_plan(
    const std::vector<ResolvedGroup>& groups);

void handle_start_mapping(const WeakWindow& window, const UiHandlerContext& context);
// Asks the controller to stop, whatever the run is doing: starting, running or recovering.
void handle_stop_mapping(const UiHandlerContext& context);
void handle_restart_mapping(const UiHandlerContext& context);

// After the first display list of the run was applied: shows why `checked` failed, or starts the
// mapping, unless the configuration is invalid or a mapping runs or is busy.
void run_login_auto_map(QuickAccessWindowModel& window, const UiSide& side,
                        const Status<>& checked);

}  // namespace zavo::ui::shell
