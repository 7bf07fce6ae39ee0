#pragma once
// The process's DPI awareness, set once by a program before it creates any window.
#include "base/result.h"
#include "platform/errors.h"

namespace zavo::platform {

// SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); the thread's last
// error when it fails. Backends without per-monitor scaling have nothing to set and succeed.
Status<Win32Error> set_per_monitor_dpi_awareness();

}  // namespace zavo::platform
