#pragma once
// The tray program's own part: its one optional argument, the start (diagnostics, DPI
// awareness, the launch broker, the UI run) and the start-up failure, which is logged, shown in
// a message box and ends the program with exit code 1.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/entry.h"
#include "platform/named_mutex_guard.h"
#include "platform/platform.h"
#include "platform/shell.h"

namespace zavo::tray {

inline constexpr const char* k_startup_caption = "ZAVO";

// The open flag: true opens the flyout as soon as the UI has started (no argument or
// "--open"), false starts in the background ("--background").
Result<bool> parse_tray_args(const std::vector<std::string>& arguments);

// "ZAVO could not start." and the error, in a box with one OK button; returns when the box is
// closed.
void show_startup_failure(platform::Shell& shell, std::string_view error);

// Logs the start-up error, shows it and gives the exit code the program ends with (1).
int fail_startup(platform::Platform& platform, std::string_view error);

// The tray UI in the host case: runs until the user quits, owning the tray host lock.
using UiRun = std::function<Status<>(platform::NamedMutexGuard lock, bool open)>;

// The whole start: the program's exit code, 0 when the request was handed over or the UI
// ended normally.
int tray_main(platform::Platform& platform, const platform::ProgramArguments& arguments,
              const UiRun& run_ui);

}  // namespace zavo::tray
