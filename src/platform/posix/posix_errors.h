#pragma once
// errno to the Win32 code Windows gives for the same condition.
#include <string>

#include "platform/errors.h"

namespace zavo::platform::posix {

Win32Error win32_from_errno(int error);

// Codes only this backend gives for conditions Windows does not have (a runtime folder that is
// not private, or whose lock stays taken) carry the name of what failed: `detail` follows the
// code's system message from now on.
void note_error_detail(Win32Error code, std::string detail);

}  // namespace zavo::platform::posix
