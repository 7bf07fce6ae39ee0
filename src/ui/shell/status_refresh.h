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
#include "ui/shell/group_draft.h"
#include "ui/shell/presenter_state.h"
#include "ui/shell/ui_loop.h"
#include "ui/shell/update_sink.h"

namespace zavo::ui::shell {

inline constexpr std::chrono::milliseconds k_error_line_lifetime{12000};

// Applies one update to the presenter state and the window.
void refresh_ui_model(QuickAccessWindowModel& window, const UiSide& side,
                      const controller::ControllerUpdate& update);

// The selected group's runtime values into the window; nothing when `selected` is past the end.
void push_group_runtime(QuickAccessWindowModel& window, const std::vector<GroupDraft>& drafts,
                        std::size_t selected);

// How the shell fails. Every operation of the shell returns `Status<>` or `Result<T>` of src/base,
// as do the toolkit, the flyout and the tray host where they hand a failure back to it: the error
// is the message the user will read, or the reason a handler puts after the "Couldn’t …: " of the
// action it attempted. A bare Windows code handed back (the flyout's hook, the tray's registered
// messages) becomes such a message where the shell receives it. An operation shows nothing. The
// handler or the step of the run that asked for it shows the failure once, through `show_failure`
// or a function made on it (`show_action_error`, `show_group_save_failure`), or ends the run with
// it. A value that is not there yet, such as a form not filled in, is an empty optional in the
// value, not an error.
//
// A Windows code inside such a message reads in one of the two forms of platform/errors.h, and
// each message keeps the one it has always had, since users, the log and the console read them:
// a failed Windows call of the tray host, its icon, the meter, the hook or the launch broker as
// `win32_error_text` ("<message> (0x8007XXXX)"); an outside program that did not start and a
// network adapter list that could not be read as `os_error_text` ("<message> (os error N)").

// Shows a failed action's message as the error line, and while the mapping is idle as the status
// detail too, so that no ready or idle text stands under the failure. Unless the step that failed
// recorded it already (`stage` empty), it is recorded as an error of the "ui" module under `stage`,
// so that the diagnostics page the error card opens has it as its latest error.
void show_failure(QuickAccessWindowModel& window, std::string_view stage, std::string message);

// `show_failure` on an error line that clears after 12 s unless another error or status came.
// With the presenter state, the idle status line follows the selected group again once it
// cleared.
void show_action_error(const WeakWindow& window, const std::shared_ptr<UiLoop>& loop,
                       const std::shared_ptr<std::atomic<std::uint64_t>>& error_generation,
                       std::string message, std::string_view stage = {},
                       const PresenterState* state = nullptr);
// The same on a window already in hand; without a window handle (`weak` empty) the line stays.
void show_passing_failure(QuickAccessWindowModel& window, const WeakWindow& weak,
                          const std::shared_ptr<UiLoop>& loop,
                          const std::shared_ptr<std::atomic<std::uint64_t>>& error_generation,
                          std::string message, std::string_view stage, const PresenterState* state);
// While the mapping is idle and needs no attention, the status line says again what is so of the
// selected group; takes the display metadata and group drafts locks.
void settle_idle_status_detail(QuickAccessWindowModel& window, const PresenterState& state);

// Whether a name is a braced GUID, as the streaming host's display names are.
bool is_braced_guid(std::string_view name);

}  // namespace zavo::ui::shell
