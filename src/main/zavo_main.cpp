#include "app/services.h"
#include "main/cli.h"
#include "platform/entry.h"
#include "platform/platform.h"

int program_main(zavo::platform::ProgramArguments arguments) {
  zavo::platform::Platform& platform = zavo::platform::default_platform();
  const zavo::mapping::SessionServices services = zavo::app::session_services(platform);
  const zavo::cli::Console console{platform, *platform.environment, &services};
  return zavo::cli::run_program(console, arguments);
}
