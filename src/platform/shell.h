#pragma once
// What the program shows the user outside its own windows: the message box.
//
// Thread safety: every member may be called from any thread; a box blocks its calling thread
// until the user closes it.
#include <cstdint>
#include <string_view>

#include "platform/window_manager.h"

namespace zavo::platform {

// MessageBoxW styles and answers.
inline constexpr std::uint32_t k_mb_ok = 0x00000000;
inline constexpr std::uint32_t k_mb_iconerror = 0x00000010;
inline constexpr std::int32_t k_idok = 1;

class Shell {
 public:
  virtual ~Shell() = default;
  // MessageBoxW(owner, text, caption, style), both texts as UTF-16 with a terminating zero;
  // the button the box was closed with, or 0 when it could not be shown.
  virtual std::int32_t message_box(WindowHandle owner, std::string_view text,
                                   std::string_view caption, std::uint32_t style) = 0;
};

}  // namespace zavo::platform
