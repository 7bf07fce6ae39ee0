// `zavo shutdown`: asks a running tray program to quit.
#include "config/signals.h"
#include "main/commands.h"

namespace zavo::cli {

CommandResult run_shutdown(const Console& console) {
  auto signaled = config::signal_shutdown(*console.platform.kernel);
  if (!signaled) return std::unexpected(ConsoleError::message(signaled.error()));
  console.out(*signaled ? "shutdown=signaled\n" : "shutdown=not-running\n");
  return {};
}

}  // namespace zavo::cli
