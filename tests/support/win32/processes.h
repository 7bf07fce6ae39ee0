#pragma once
// Checks on other Windows processes, for tests under Wine.
#include <chrono>
#include <cstdint>

namespace zavo::platform::win32 {

// True when the process `pid` is gone or ends within `wait`.
bool process_ends_within(std::uint32_t pid, std::chrono::milliseconds wait);

}  // namespace zavo::platform::win32
