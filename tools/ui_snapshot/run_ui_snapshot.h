#pragma once
// zavo_ui_snapshot --run-ui: the picture of the window as the tray UI's run fills it.
#include <cstdint>
#include <optional>
#include <string>

namespace zavo::tools {

// Runs the shell on the simulated default machine and, once the displays are listed and the
// shown window has settled (or after `hold_ms`, when above 0), writes its picture; 0, or 1 after
// saying why on standard error.
int run_ui_snapshot(int argc, char** argv, std::optional<std::int32_t> page, bool dark, int hold_ms,
                    const std::string& out_path);

}  // namespace zavo::tools
