#pragma once
// The tray's controller thread: it owns the mapping run, the streaming-host worker and the
// desktop monitor, handles every message of its channel one at a time, and tells the UI what
// happened through the update sink.
#include <memory>

#include "base/result.h"
#include "controller/desktop_monitor.h"
#include "controller/messages.h"
#include "controller/recovery.h"
#include "controller/status.h"
#include "mapping/start.h"

namespace zavo::controller {

struct ControllerServices {
  mapping::SessionServices session;  // what the runs' sessions run on
  // Starts the desktop monitor; required (the programs pass the real one on their platform).
  DesktopMonitorStarter desktop_monitor;
  // Renderer recovery; empty: the controller's own.
  std::shared_ptr<RunRecovery> recovery;
};

// Creates the channel, the registry and the stop flag and starts the controller thread; fails
// without a desktop monitor starter and when no thread can be made. The thread shares the sink,
// which lives as long as either needs it; what the services point at (the platform, the renderer
// host, the window migration) must outlive the thread.
Result<ControllerHandle> start_controller(std::shared_ptr<UiUpdateSink> sink,
                                          ControllerServices services);

}  // namespace zavo::controller
