/*
 * Answers two questions about the process at start-up, and returns a failed system call as an
 * error with its Win32 text, so that it is not mistaken for a "no".
 */
#include "ui/shell/launch_broker.h"

#include <memory>

#include "platform/errors.h"
#include "platform/kernel_objects.h"

namespace zavo::ui::shell {
namespace {

std::string with_error(std::string_view text, platform::Win32Error code) {
  return std::string(text) + platform::win32_error_text(code);
}

}  // namespace

Result<bool> query_token_elevation(platform::ProcessHandle& process) {
  auto token = process.open_token();
  if (!token) return fail(with_error("Could not inspect the ZAVO process token: ", token.error()));
  auto elevation = (*token)->elevation();
  // The token is released before the result is checked, so the failing path gives it up as well.
  token->reset();
  if (!elevation) {
    return fail(with_error("Could not read the ZAVO elevation state: ", elevation.error()));
  }
  return *elevation != 0;
}

Result<bool> read_launch_marker(platform::KernelObjects& kernel, bool open) {
  if (open) return false;
  // Only the mutex's existence matters: it is opened, not waited on. "Not found" is the expected
  // quiet start; another error, such as denied access, does not prove the marker absent and is
  // returned.
  auto marker = kernel.open_mutex(k_launch_marker_name);
  if (marker) return false;
  if (marker.error() == platform::k_error_file_not_found) return true;
  return fail(with_error("Could not read launch broker marker: ", marker.error()));
}

}  // namespace zavo::ui::shell
