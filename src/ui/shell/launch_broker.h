#pragma once
// The launch broker: decides, before any UI exists, whether this process becomes the tray host
// or hands the UI to the elevated tray that runs (or that the scheduled task starts). Both
// programs call it once from their main thread; it may block up to 10 seconds per wait.
#include <cstdint>
#include <string>

#include "base/result.h"
#include "platform/kernel_objects.h"
#include "platform/security.h"

namespace zavo::ui::shell {

inline constexpr const char* k_launch_marker_name = "Local\\ZAVO-Manual-Launch-Broker-7EB4D7A8";
inline constexpr const char* k_tray_task_name = "\\ZAVO\\Tray-7EB4D7A8-16A9-4B6F-82E3-31A77BC81B6A";

// Whether the process's token is elevated.
Result<bool> query_token_elevation(platform::ProcessHandle& process);

// True for a quiet start: no open was asked and no launcher holds the launch marker.
Result<bool> read_launch_marker(platform::KernelObjects& kernel, bool open);

}  // namespace zavo::ui::shell
