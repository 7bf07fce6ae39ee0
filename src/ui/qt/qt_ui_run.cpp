#include "ui/qt/qt_ui_run.h"

#include <utility>

#include "ui/qt/qt_ui_toolkit.h"
#include "ui/shell/run_ui.h"

namespace zavo::ui {

Status<> run_qt_ui(platform::Platform& platform, platform::NamedMutexGuard host_lock, bool open,
                   controller::ControllerServices services) {
  // The application object keeps a reference to its argument count for its whole life.
  static int argc = 1;
  static char program_name[] = "zavo_tray";
  static char* argv[] = {program_name, nullptr};
  QtUiToolkit toolkit(argc, argv, platform);
  return shell::run_ui(platform, std::move(host_lock), open, std::move(services), toolkit);
}

}  // namespace zavo::ui
