#pragma once
// The Windows session events family, one instance for the process.
#include "platform/session_events.h"

namespace zavo::platform::win32 {

SessionEvents& session_events();

}  // namespace zavo::platform::win32
