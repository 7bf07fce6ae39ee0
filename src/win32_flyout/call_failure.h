#pragma once
// The text of a Windows call of the tray host, its icon or the meter that failed.
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace zavo::win32_flyout {

// "<call> failed: <message> (0x8007XXXX)".
inline std::string failed_call_text(std::string_view call, platform::Win32Error code) {
  return std::string(call) + " failed: " + platform::win32_error_text(code);
}

}  // namespace zavo::win32_flyout
