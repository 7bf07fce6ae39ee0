#pragma once
// The launch broker: decides, before any UI exists, whether this process becomes the tray host
// or hands the UI to the elevated tray that runs (or that the scheduled task starts). Both
// programs call it once from their main thread; it may block up to 10 seconds per wait.
#include <cstdint>
#include <string>
#include <variant>

#include "base/result.h"
#include "platform/named_mutex_guard.h"
#include "platform/platform.h"
#include "platform/security.h"
#include "platform/window_manager.h"

namespace zavo::ui::shell {

inline constexpr const char* k_launch_marker_name = "Local\\ZAVO-Manual-Launch-Broker-7EB4D7A8";
inline constexpr const char* k_tray_task_name = "\\ZAVO\\Tray-7EB4D7A8-16A9-4B6F-82E3-31A77BC81B6A";

// This process continues as the tray host, holding the tray host lock until it ends.
struct BecomeHost {
  platform::NamedMutexGuard lock;
};
// A running elevated tray has the request (or was found, when no open was asked).
struct HandedOver {};

using LaunchOutcome = std::variant<BecomeHost, HandedOver>;

// Whether the process's token is elevated.
Result<bool> query_token_elevation(platform::ProcessHandle& process);

// Checks that the host window's process is elevated and, with `open`, posts it the open request.
Result<HandedOver> post_open_request(platform::Platform& platform, platform::WindowHandle host,
                                     bool open);

Result<LaunchOutcome> launch_broker(platform::Platform& platform, bool open);

// True for a quiet start: no open was asked and no launcher holds the launch marker.
Result<bool> read_launch_marker(platform::KernelObjects& kernel, bool open);

}  // namespace zavo::ui::shell
