/*
 * Runs one console command and turns its outcome into an exit code. `run_program` calls
 * `cli_main`, which starts the log and calls `run_cli`, which picks the command by its first word.
 * Failures travel back up as a `ConsoleError`: `cli_main` logs them where needed and `run_program`
 * prints them. Standard output failures take a side path through `Console::output_failure`, which
 * `cli_main` looks at once the command has ended.
 */
#include "main/cli.h"

#include <utility>
#include <variant>

#include "base/result.h"
#include "base/text.h"
#include "base/version.h"
#include "diagnostics/log.h"
#include "diagnostics/report.h"
#include "diagnostics/startup.h"
#include "main/commands.h"
#include "main/map_commands.h"
#include "platform/dpi_awareness.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "ui/shell/tray/launch_broker.h"

namespace zavo::cli {
namespace {

// Must be kept in step by hand with the words `run_cli` accepts and with the subcommands and
// options the commands parse.
constexpr std::string_view k_usage =
    "usage:\n"
    "  zavo --version\n"
    "  zavo list\n"
    "  zavo map [--target <monitor-device-path>] [--hold-ms <milliseconds>]\n"
    "  zavo plan validate <plan.json>\n"
    "  zavo plan run <plan.json> [--hold-ms <milliseconds>]\n"
    "  zavo config path|list|show [<profile>]\n"
    "  zavo config save <profile>\n"
    "  zavo config import <profile> <file.json> [--replace] [--activate]\n"
    "  zavo config export <profile> <file.json> [--force]\n"
    "  zavo config activate|delete <profile>\n"
    "  zavo config reload\n"
    "  zavo config set-target <monitor-device-path>|clear-target|reset\n"
    "  zavo shutdown\n"
    "  zavo ui\n";

// Commands that take nothing after their word.
CommandResult require_no_arguments(Arguments rest) {
  if (!rest.empty()) return fail(ConsoleError::usage());
  return {};
}

CommandResult run_version(const Console& console, Arguments rest) {
  if (auto none = require_no_arguments(rest); !none) return none;
  console.out("zavo " + std::string(k_product_version) + "\n");
  return {};
}

// A running elevated tray takes the request; in the host case the tray UI runs in this process,
// where the build has one.
CommandResult run_ui(const Console& console, Arguments rest) {
  if (auto none = require_no_arguments(rest); !none) return none;
  auto outcome = ui::shell::launch_broker(console.platform, true);
  if (!outcome) return fail(ConsoleError::wrapped("LaunchError", outcome.error()));
  auto* host = std::get_if<ui::shell::BecomeHost>(&*outcome);
  // Any outcome other than becoming the host counts as success, with no UI run in this process.
  if (host == nullptr) return {};
  // Calling an empty std::function would throw, so this case gets a message of its own.
  if (!console.run_ui)
    return fail(ConsoleError::wrapped(
        "LaunchError", "this build has no quick-access window (it was built without Qt)"));
  // The lock moves into the call, so this function no longer holds it once the UI runs.
  if (auto ran = console.run_ui(std::move(host->lock), true); !ran) {
    return fail(ConsoleError::message(std::move(ran.error())));
  }
  return {};
}

}  // namespace

Result<void, std::string> start_diagnostics(const Console& console) {
  auto started = diagnostics::init_diagnostics(console.platform);
  if (!started) return fail(std::move(started.error()));
  return {};
}

bool last_error_matches(std::string_view message) {
  return diagnostics::last_error_matches(message);
}

CommandResult set_dpi_awareness(const Console&) {
  auto set = platform::set_per_monitor_dpi_awareness();
  if (!set) return fail(ConsoleError::windows(platform::hresult_from_win32(set.error())));
  return {};
}

void Console::out(std::string_view text) const {
  // After the first failed write the rest of the output is dropped, which also keeps the first
  // error from being overwritten.
  if (output_failure) return;
  if (auto written = environment.write_stdout(text); !written) output_failure = written.error();
}
void Console::err(std::string_view text) const {
  // Nothing is recorded here, so this write has no bearing on the command's result.
  environment.write_stderr(text);
}

CommandResult run_cli(const Console& console, const platform::ProgramArguments& arguments) {
  // Windows wants the awareness set before any call that depends on it, so this precedes every
  // command.
  if (auto dpi = set_dpi_awareness(console); !dpi) return dpi;

  // Arguments are taken as Unicode text; one that is not cannot be passed on faithfully, so it
  // is refused rather than turned into a different name or path.
  if (arguments.first_invalid) {
    // The stored index counts from zero: 0 is reported as argument 1.
    return fail(ConsoleError::message(
        "argument " + to_decimal(static_cast<std::uint64_t>(*arguments.first_invalid + 1)) +
        " is not valid Unicode text"));
  }

  // A view into the caller's vector, which must outlive the command. The empty check below has to
  // precede all[0] and subspan(1), both undefined on an empty span.
  const Arguments all(arguments.values);
  if (all.empty()) return fail(ConsoleError::usage());
  const std::string& word = all[0];
  const Arguments rest = all.subspan(1);

  if (word == "ui") return run_ui(console, rest);
  if (word == "map") return run_map(console, rest);
  if (word == "list") {
    if (auto none = require_no_arguments(rest); !none) return none;
    return run_list(console);
  }
  if (word == "plan") return run_plan(console, rest);
  if (word == "config") return run_config_command(console, rest);
  if (word == "shutdown") {
    if (auto none = require_no_arguments(rest); !none) return none;
    return run_shutdown(console);
  }
  if (word == "--version") return run_version(console, rest);
  return fail(ConsoleError::usage());
}

CommandResult cli_main(const Console& console, const platform::ProgramArguments& arguments) {
  // Logging is not a condition for running: a failure here gives a warning on standard error and
  // the command goes ahead.
  if (auto started = start_diagnostics(console); !started) {
    console.err("warning: diagnostics initialization failed: " + started.error() + "\n");
  }
  diagnostics::log_event(diagnostics::Level::Info, "cli", "startup", std::nullopt,
                         "ZAVO CLI started");

  CommandResult result = run_cli(console, arguments);
  // Only a success is replaced; a command that failed by itself keeps its own error, which says
  // more than the lost output.
  if (result && console.output_failure) {
    result = fail(ConsoleError::io(*console.output_failure));
  }
  if (result) return result;

  // A command that logged its own failure (under its own module and stage) is not logged twice.
  // Nor is a usage error: the command never started.
  if (result.error().is_usage()) return result;
  const std::string& text = result.error().display();
  if (!last_error_matches(text)) {
    diagnostics::log_event(diagnostics::Level::Error, "cli", "command", std::nullopt, text);
  }
  return result;
}

int run_program(const Console& console, const platform::ProgramArguments& arguments) {
  CommandResult result = cli_main(console, arguments);
  if (result) return 0;
  // Usage errors print the usage text alone and return 2, so a script can tell a wrong call from a
  // failed command, which returns 1.
  if (result.error().is_usage()) {
    console.err(k_usage);
    return 2;
  }
  console.err("Error: " + result.error().debug() + "\n");
  return 1;
}

}  // namespace zavo::cli
