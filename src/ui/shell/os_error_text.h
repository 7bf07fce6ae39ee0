#pragma once
// A Windows error code as the shell shows and logs it.
#include <string>

#include "base/text.h"
#include "platform/errors.h"

namespace zavo::ui::shell {

// The system's text for the code, " (os error ", the code in decimal, ")".
inline std::string os_error_text(platform::Win32Error code) {
  std::string message = platform::system_message_text(platform::hresult_from_win32(code));
  if (message.empty()) message = "Unknown error";
  return message + " (os error " + to_decimal(code) + ")";
}

}  // namespace zavo::ui::shell
