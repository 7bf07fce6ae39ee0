#pragma once
// The commands of the console program and the services of other subsystems they reach.
#include <string>
#include <string_view>

#include "display/display_info.h"
#include "main/cli.h"

namespace zavo::cli {

CommandResult run_list(const Console& console);
// One line of `list`, line feed included.
std::string display_line(const display::DisplayInfo& info);
CommandResult run_shutdown(const Console& console);
// Everything after the word "config", unread.
CommandResult run_config_command(const Console& console, Arguments arguments);

// Per-monitor (v2) DPI awareness for the process; the thread's last error when it fails.
CommandResult set_dpi_awareness(const Console& console);
// Starts the diagnostic log; the error's display text when it cannot.
Result<void, std::string> start_diagnostics(const Console& console);
bool last_error_matches(std::string_view message);

}  // namespace zavo::cli
