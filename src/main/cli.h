#pragma once
// The console program: one run, one command, from the start record to the exit code.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "main/console_error.h"
#include "platform/entry.h"
#include "platform/named_mutex_guard.h"
#include "platform/platform.h"

namespace zavo::platform {
class Environment;
}
namespace zavo::mapping {
struct SessionServices;
}

namespace zavo::cli {

using CommandResult = Result<void, ConsoleError>;
using Arguments = std::span<const std::string>;

// What every command is handed: the platform it runs on and its output streams.
struct Console {
  platform::Platform& platform;
  platform::Environment& environment;
  // What `map` and `plan run` start their session with; by default this build's renderer and
  // window migration on `platform`.
  const mapping::SessionServices* session = nullptr;
  // `ui` in the host case: runs the tray UI until its event loop ends, holding the host lock.
  // Empty in a build without a UI toolkit.
  std::function<Status<std::string>(platform::NamedMutexGuard host_lock, bool open)> run_ui = {};

  // A failed write of standard output is kept (the first one) and fails the command at its end:
  // a script must not read success from a run whose output went nowhere.
  void out(std::string_view text) const;
  void err(std::string_view text) const;

  mutable std::optional<platform::Win32Error> output_failure = std::nullopt;
};

// Starts the log, writes the start record and runs `run_cli`; a failure is logged once.
CommandResult cli_main(const Console& console, const platform::ProgramArguments& arguments);

// Sets the DPI awareness, reads the command word and runs one command.
CommandResult run_cli(const Console& console, const platform::ProgramArguments& arguments);

// The whole run: `cli_main`, then "Error: " and the debug form on a failure (exit code 1), or
// the usage text on a usage error (exit code 2). The exit code.
int run_program(const Console& console, const platform::ProgramArguments& arguments);

}  // namespace zavo::cli
