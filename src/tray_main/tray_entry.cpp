/*
 * Runs the tray's start as a chain of steps, each of which can end it. A failed DPI call,
 * argument, broker or UI run goes through fail_startup, whose 1 becomes the exit code, while
 * failed diagnostics only leave a warning on stderr. The open flag parsed from the arguments is
 * handed to the broker and, in the host case, to the UI as well.
 */
#include "tray_main/tray_entry.h"

#include <optional>
#include <variant>

#include "base/text.h"
#include "diagnostics/log.h"
#include "diagnostics/startup.h"
#include "platform/dpi_awareness.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "ui/shell/tray/launch_broker.h"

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
  // Tested after the first argument, so "--x --open" reports "--x" and "--open --open" reports the
  // second one.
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

int tray_main(platform::Platform& platform, const platform::ProgramArguments& arguments,
              const UiRun& run_ui) {
  if (auto started = diagnostics::init_diagnostics(platform); !started) {
    platform.environment->write_stderr(
        "warning: diagnostics initialization failed: " + started.error() + "\n");
  }
  diagnostics::log_event(Level::Info, "tray", "process-start", std::nullopt,
                         "ZAVO tray process started");
  // Windows expects the awareness to be set before the process creates windows, so this comes
  // ahead of the broker and the UI.
  if (auto aware = platform::set_per_monitor_dpi_awareness(); !aware) {
    return fail_startup(platform, platform::win32_error_text(aware.error()));
  }
  auto open = parse_tray_args(arguments.values);
  if (!open) return fail_startup(platform, open.error());
  auto outcome = ui::shell::launch_broker(platform, *open);
  if (!outcome) return fail_startup(platform, outcome.error());
  // Null for an outcome other than BecomeHost: this process then ends with 0 and never starts a
  // UI.
  auto* host = std::get_if<ui::shell::BecomeHost>(&*outcome);
  if (host == nullptr) return 0;
  // The lock moves into the UI run, so host->lock must not be used after this call.
  if (auto ran = run_ui(std::move(host->lock), *open); !ran) {
    return fail_startup(platform, ran.error());
  }
  return 0;
}

}  // namespace zavo::tray
