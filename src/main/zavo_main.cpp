/*
 * Builds the services on the default platform and runs the command line with them. `services` and
 * `session` must outlive run_program: the console points to the session, and the UI callback,
 * where built in, refers to `services`.
 */
#include <utility>

#include "app/services.h"
#include "main/cli.h"
#include "platform/entry.h"
#include "platform/platform.h"
#ifdef ZAVO_CONSOLE_HAS_UI
#include "ui/qt/qt_ui_run.h"
#endif

int program_main(zavo::platform::ProgramArguments arguments) {
  zavo::platform::Platform& platform = zavo::platform::default_platform();
  const zavo::app::Services services(platform);
  const zavo::mapping::SessionServices session = services.session_services();
  zavo::cli::Console console{platform, *platform.environment, &session};
#ifdef ZAVO_CONSOLE_HAS_UI
  console.run_ui = [&](zavo::platform::NamedMutexGuard lock, bool open) {
    return zavo::ui::run_qt_ui(platform, std::move(lock), open, services.controller_services());
  };
#endif
  return zavo::cli::run_program(console, arguments);
}
