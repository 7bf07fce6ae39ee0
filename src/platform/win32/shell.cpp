/*
 * Shows a message box from UTF-8 text, blocking the calling thread until the user closes it, and
 * returns the button chosen.
 */
#include "platform/win32/shell.h"

#include <windows.h>

#include "platform/win32/win32.h"

namespace zavo::platform::win32 {

std::int32_t Win32Shell::message_box(WindowHandle owner, std::string_view text,
                                     std::string_view caption, std::uint32_t style) {
  // Named locals keep both strings alive while the box is open.
  const std::wstring wide_text = to_wide(text);
  const std::wstring wide_caption = to_wide(caption);
  return MessageBoxW(reinterpret_cast<HWND>(owner), wide_text.c_str(), wide_caption.c_str(), style);
}

}  // namespace zavo::platform::win32
