/*
 * Sends a key's down and up events in one SendInput call, so no other input falls between them.
 */
#include "support/win32/keyboard.h"

#include <windows.h>

namespace zavo::test::win32 {

bool press_key(std::uint16_t virtual_key) {
  INPUT inputs[2]{};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
  }
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

}  // namespace zavo::test::win32
