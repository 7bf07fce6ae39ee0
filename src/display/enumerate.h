#pragma once
// Reading the active displays from the Windows display configuration.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "display/display_info.h"
#include "platform/display_config.h"
#include "platform/monitor_devices.h"
#include "platform/platform.h"

namespace zavo::display {

// One display for each active path. A full read (`with_details`) adds what the monitor's
// device node knows: physical size, preferred refresh and the streaming host's id. Up to five
// attempts, 20 ms apart; the last attempt's message is the error.
Result<std::vector<DisplayInfo>, DisplayError> enumerate_displays(platform::Platform& platform,
                                                                  bool with_details);

// A monitor's device information set together with its device record. Dropping it destroys
// the set.
struct MonitorDevice {
  std::unique_ptr<platform::DeviceInfoSet> set;
  platform::DeviceInfoData device;
};

// The monitor with this device path, when it exists.
std::optional<MonitorDevice> open_monitor_device(platform::MonitorDevices& devices,
                                                 std::string_view path);

// The GDI device's current mode.
Result<platform::DevMode, DisplayError> read_current_mode(platform::DisplayConfig& config,
                                                          std::string_view device);

// A UTF-16 array of a Windows record up to its first NUL, invalid units as U+FFFD.
std::string fixed_utf16_text(std::span<const char16_t> units);

// "<label> failed with Win32 error <code>".
std::string call_failure_message(std::string_view label, std::uint32_t code);

// The connector index that a virtual monitor's container id encodes, if it is one.
std::optional<std::uint32_t> connector_from_container_id(const platform::DeviceProperty& property);

}  // namespace zavo::display
