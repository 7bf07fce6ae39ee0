#pragma once
// What the display code logged since the last clear, read back from the process's diagnostics
// writer (installed on first use on a simulated machine of its own).
#include <string>
#include <vector>

namespace zavo::display::testing {

// Messages logged at DEBUG under "display"/"topology-restore" since the last clear, with the
// "pid=<n> " prefix removed; other records appear as "<module>/<stage>: <message>".
std::vector<std::string> logged();
void clear_logged();

}  // namespace zavo::display::testing
