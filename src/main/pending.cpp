// Services whose subsystems are not wired into the console yet.
#include "main/commands.h"

namespace zavo::cli {

CommandResult run_shutdown(const Console&) {
  return std::unexpected(ConsoleError::message("shutdown is not available in this build yet"));
}
CommandResult run_config_command(const Console&, Arguments) {
  return std::unexpected(ConsoleError::message("config is not available in this build yet"));
}

}  // namespace zavo::cli
