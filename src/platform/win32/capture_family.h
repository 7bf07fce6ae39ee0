#pragma once
// The Windows Direct3D family, one instance for the process.
#include "platform/capture.h"

namespace zavo::platform::win32 {

Capture& capture();

}  // namespace zavo::platform::win32
