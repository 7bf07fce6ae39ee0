/*
 * Binds the tray start to the default platform and the Qt UI. The lambda borrows platform and
 * services by reference, so both must outlive the tray_main call.
 */
#include <utility>

#include "app/services.h"
#include "platform/entry.h"
#include "platform/platform.h"
#include "tray_main/tray_entry.h"
#include "ui/qt/qt_ui_run.h"

int program_main(zavo::platform::ProgramArguments arguments) {
  zavo::platform::Platform& platform = zavo::platform::default_platform();
  const zavo::app::Services services(platform);
  return zavo::tray::tray_main(
      platform, arguments, [&](zavo::platform::NamedMutexGuard lock, bool open) {
        return zavo::ui::run_qt_ui(platform, std::move(lock), open, services.controller_services());
      });
}
