#pragma once
// The Windows input family, one instance for the process.
#include "platform/input.h"

namespace zavo::platform::win32 {

Input& input();

}  // namespace zavo::platform::win32
