#include "tray_main/tray_entry.h"

#include <optional>

#include "base/text.h"
#include "diagnostics/log.h"

namespace zavo::tray {
namespace {

using diagnostics::Level;

std::string unsupported(std::string_view argument) {
  // The argument as typed; what did not convert from the command line shows as U+FFFD.
  return "unsupported ZAVO tray argument: " + valid_utf8(argument);
}

}  // namespace

Result<bool> parse_tray_args(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return true;
  bool open = false;
  if (arguments[0] == "--open") {
    open = true;
  } else if (arguments[0] != "--background") {
    return fail(unsupported(arguments[0]));
  }
  if (arguments.size() > 1) return fail(unsupported(arguments[1]));
  return open;
}

void show_startup_failure(platform::Shell& shell, std::string_view error) {
  const std::string text = "ZAVO could not start.\n\n" + std::string(error);
  (void)shell.message_box(0, text, k_startup_caption, platform::k_mb_iconerror);
}

int fail_startup(platform::Platform& platform, std::string_view error) {
  diagnostics::log_event(Level::Error, "tray", "startup", std::nullopt, error);
  show_startup_failure(*platform.shell, error);
  return 1;
}

}  // namespace zavo::tray
