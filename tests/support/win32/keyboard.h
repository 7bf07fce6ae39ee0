#pragma once
// Key presses from a Windows test, as a keyboard would make them.
#include <cstdint>

namespace zavo::test::win32 {

// SendInput of the key's down and up; false when either was not inserted.
bool press_key(std::uint16_t virtual_key);

}  // namespace zavo::test::win32
