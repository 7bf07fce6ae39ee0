#pragma once
// What a mirror window's thread asks of the input mapper: hooks installed on its window, every
// window message offered first, and the pending cursor move flushed once per loop turn. The
// mapper's state belongs to the thread that installed it; every call comes from that thread.
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/input.h"
#include "platform/window_manager.h"

namespace zavo::input {

// A desktop rectangle: right and bottom exclusive.
using InputRect = platform::ScreenRect;

class MirrorInput {
 public:
  virtual ~MirrorInput() = default;
  // Installs the mapper on `window`, which covers `target` and shows `source`.
  virtual Status<std::string> install_input_hooks(platform::WindowHandle window,
                                                  const InputRect& target, const InputRect& source,
                                                  platform::ModuleHandle module) = 0;
  // Removes what `install_input_hooks` installed. It always removes it; what it could not put
  // back on the way (a cursor clip that may still hold the cursor) is the failure's text.
  virtual Status<std::string> teardown_input() = 0;
  // The result to return from the window procedure when the mapper handled the message.
  virtual std::optional<std::intptr_t> handle_input_message(std::uint32_t message,
                                                            std::uintptr_t wparam,
                                                            std::intptr_t lparam) = 0;
  virtual void flush_pending_cursor_move() = 0;
};

// The mapper of a build that does not carry the cursor over yet: installs nothing and handles
// no message.
MirrorInput& inactive_mirror_input();

}  // namespace zavo::input
