/*
 * Declares the Windows message box call, which takes UTF-8 strings and an owner window.
 */
#pragma once
#include "platform/shell.h"

namespace zavo::platform::win32 {

class Win32Shell final : public Shell {
 public:
  std::int32_t message_box(WindowHandle owner, std::string_view text, std::string_view caption,
                           std::uint32_t style) override;
};

}  // namespace zavo::platform::win32
