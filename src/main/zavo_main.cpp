#include "app/services.h"
#include "main/cli.h"
#include "platform/entry.h"
#include "platform/platform.h"

int program_main(zavo::platform::ProgramArguments arguments) {
  zavo::platform::Platform& platform = zavo::platform::default_platform();
  const zavo::app::Services services(platform);
  const zavo::mapping::SessionServices session = services.session_services();
  const zavo::cli::Console console{platform, *platform.environment, &session};
  return zavo::cli::run_program(console, arguments);
}
