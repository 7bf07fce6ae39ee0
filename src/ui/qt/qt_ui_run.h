#pragma once
// The tray UI's run over Qt Quick, as the programs start it once the launch broker has made
// them the tray host: the toolkit is made here, on the calling thread, and lives for the run.
#include <string>

#include "base/result.h"
#include "controller/controller.h"
#include "platform/named_mutex_guard.h"
#include "platform/platform.h"

namespace zavo::ui {

Status<> run_qt_ui(platform::Platform& platform, platform::NamedMutexGuard host_lock, bool open,
                   controller::ControllerServices services);

}  // namespace zavo::ui
