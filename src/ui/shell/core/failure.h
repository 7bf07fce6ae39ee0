#pragma once
// How the shell shows a failure: at once on the error line, or on an error line that clears
// itself after a while.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/ui_loop.h"

namespace zavo::ui::shell {

inline constexpr std::chrono::milliseconds k_error_line_lifetime{12000};

// Raised by every error and status shown; an error line clears only while it is unchanged.
using ErrorGeneration = std::shared_ptr<std::atomic<std::uint64_t>>;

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

// What follows an error line's clearing on the window, besides the clearing itself.
using AfterErrorLine = std::function<void(QuickAccessWindowModel&)>;

// Runs `task` after the error line's lifetime, while the window exists and no newer error or
// status raised the counter past `generation`.
void after_lifetime(const WeakWindow& window, const std::shared_ptr<UiLoop>& loop,
                    const ErrorGeneration& counter, std::uint64_t generation, AfterErrorLine task);

// `show_failure` on an error line that clears after 12 s unless another error or status came;
// `after` follows the clearing (the main view's `settle_after_error_line` makes the idle status
// line follow the selected group again).
void show_action_error(const WeakWindow& window, const std::shared_ptr<UiLoop>& loop,
                       const ErrorGeneration& error_generation, std::string message,
                       std::string_view stage = {}, AfterErrorLine after = {});
// The same on a window already in hand; without a window handle (`weak` empty) the line stays.
void show_passing_failure(QuickAccessWindowModel& window, const WeakWindow& weak,
                          const std::shared_ptr<UiLoop>& loop,
                          const ErrorGeneration& error_generation, std::string message,
                          std::string_view stage, AfterErrorLine after);

}  // namespace zavo::ui::shell
