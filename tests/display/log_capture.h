#pragma once
// Records what the display code logs, in place of the process's diagnostics writer.
#include <string>
#include <vector>

namespace zavo::display::testing {

// Messages logged at DEBUG under "display"/"topology-restore" since the last clear, with the
// "pid=<n> " prefix removed; other records appear as "<module>/<stage>: <message>".
std::vector<std::string> logged();
void clear_logged();

}  // namespace zavo::display::testing
