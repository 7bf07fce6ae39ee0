#pragma once
// errno to the Win32 code Windows gives for the same condition.
#include "platform/errors.h"

namespace zavo::platform::posix {

Win32Error win32_from_errno(int error);

}  // namespace zavo::platform::posix
