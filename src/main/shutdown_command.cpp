// `zavo shutdown`: asks a running tray program to quit.
#include "base/result.h"
#include "config/signals.h"
#include "main/commands.h"

namespace zavo::cli {

CommandResult run_shutdown(const Console& console) {
  auto signaled = config::signal_shutdown(*console.platform.kernel);
  if (!signaled) return fail(ConsoleError::message(signaled.error()));
  console.out(*signaled ? "shutdown=signaled\n" : "shutdown=not-running\n");
  return {};
}

}  // namespace zavo::cli
