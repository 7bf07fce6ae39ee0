#pragma once
// The Windows display families, one instance each for the process.
#include "platform/display_config.h"
#include "platform/monitor_devices.h"
#include "platform/software_devices.h"

namespace zavo::platform::win32 {

DisplayConfig& display_config();
MonitorDevices& monitor_devices();
SoftwareDevices& software_devices();

}  // namespace zavo::platform::win32
