/*
 * Stands in for a message box by writing caption and text to standard error, then answering OK.
 */
#include "platform/posix/shell.h"

#include <string>

namespace zavo::platform::posix {

std::int32_t PosixShell::message_box(WindowHandle, std::string_view text, std::string_view caption,
                                     std::uint32_t) {
  environment_.write_stderr(std::string(caption) + ": " + std::string(text) + "\n");
  return k_idok;
}

}  // namespace zavo::platform::posix
