#pragma once
// The controller's updates applied on the UI loop: the display list, a group's ready report, a
// renderer's frame rate, a streaming-host start and the status, with the error lines that clear
// themselves after a while.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controller/status.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/failure.h"
#include "ui/shell/core/group_draft.h"
#include "ui/shell/core/presenter_state.h"
#include "ui/shell/core/ui_loop.h"
#include "ui/shell/core/update_sink.h"

namespace zavo::ui::shell {

// Applies one update to the presenter state and the window.
void refresh_ui_model(QuickAccessWindowModel& window, const UiSide& side,
                      const controller::ControllerUpdate& update);

// The selected group's runtime values into the window; nothing when `selected` is past the end.
void push_group_runtime(QuickAccessWindowModel& window, const std::vector<GroupDraft>& drafts,
                        std::size_t selected);

// While the mapping is idle and needs no attention, the status line says again what is so of the
// selected group; takes the display metadata and group drafts locks.
void settle_idle_status_detail(QuickAccessWindowModel& window, const PresenterState& state);

// What follows an action's error line once it cleared: the idle status line says again what is
// so of the selected group, and a running group's streaming host that did not start says why.
AfterErrorLine settle_after_error_line(const PresenterState& state);

// Whether a name is a braced GUID, as the streaming host's display names are.
bool is_braced_guid(std::string_view name);

}  // namespace zavo::ui::shell
