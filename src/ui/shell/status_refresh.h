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

// Shows a failed action's message as the error line. Unless the step that failed recorded it
// already (`stage` empty), it is recorded as an error of the "ui" module under `stage`, so that
// the diagnostics page the error card opens has it as its latest error.
void show_failure(QuickAccessWindowModel& window, std::string_view stage, std::string message);

// `show_failure` on an error line that clears after 12 s unless another error or status came.
void show_action_error(const WeakWindow& window, const std::shared_ptr<UiLoop>& loop,
                       const std::shared_ptr<std::atomic<std::uint64_t>>& error_generation,
                       std::string message, std::string_view stage = {});

// Whether a name is a braced GUID, as the streaming host's display names are.
bool is_braced_guid(std::string_view name);

}  // namespace zavo::ui::shell
