#pragma once
#include "platform/environment.h"
#include "platform/shell.h"

namespace zavo::platform::posix {

// A Linux desktop has no message box to lean on: the box's caption and text go to standard
// error, and the box counts as closed with OK.
class PosixShell final : public Shell {
 public:
  explicit PosixShell(Environment& environment) : environment_(environment) {}
  std::int32_t message_box(WindowHandle owner, std::string_view text, std::string_view caption,
                           std::uint32_t style) override;

 private:
  Environment& environment_;
};

}  // namespace zavo::platform::posix
