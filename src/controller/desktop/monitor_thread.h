#pragma once
// The desktop and session monitor: a thread of its own ("zavo-desktop") with a hidden window
// that hears of session locks and unlocks, suspend and resume and desktop switches, probes
// whether its desktop still receives input, and publishes whether capture is allowed in the
// shared word the controller and recovery read. Every change wakes the controller with a
// `DesktopEvent`; a monitor that fails after it started marks capture as not allowed and
// sends `MonitorFailed`.
#include <atomic>
#include <cstdint>
#include <memory>

#include "base/result.h"
#include "controller/desktop_monitor.h"
#include "controller/messages.h"
#include "platform/kernel_objects.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "platform/window_manager.h"

namespace zavo::controller {

// What the monitor thread and its handle share: the published word and the hidden window (0
// while there is none).
struct DesktopMonitorShared {
  std::atomic<std::uint64_t> word{0};
  std::atomic<std::uintptr_t> window{0};
};

// What the controller holds of a running monitor. Dropping it stops the monitor.
class DesktopMonitorHandle final : public DesktopMonitor {
 public:
  DesktopMonitorHandle(platform::WindowManager& windows, std::unique_ptr<platform::Event> stop,
                       std::unique_ptr<DesktopMonitorShared> shared, platform::NamedThread thread);
  DesktopMonitorHandle(const DesktopMonitorHandle&) = delete;
  DesktopMonitorHandle& operator=(const DesktopMonitorHandle&) = delete;
  ~DesktopMonitorHandle() override;

  const std::atomic<std::uint64_t>& state_word() const override { return shared_->word; }

 private:
  friend void stop_desktop_monitor(std::unique_ptr<DesktopMonitorHandle> handle);
  void stop();

  platform::WindowManager& windows_;
  std::unique_ptr<platform::Event> stop_;
  std::unique_ptr<DesktopMonitorShared> shared_;
  platform::NamedThread thread_;
};

// Starts the monitor and waits until its thread has set itself up: the handle, or the text of
// the step that failed.
Result<std::unique_ptr<DesktopMonitorHandle>> start_desktop_monitor(platform::Platform& platform,
                                                                    ControllerSender controller);
// Signals the thread, joins it and closes its stop event. Never fails; trouble is logged.
void stop_desktop_monitor(std::unique_ptr<DesktopMonitorHandle> handle);

// The controller's way of starting this monitor on `platform`, which outlives every monitor.
DesktopMonitorStarter desktop_monitor_starter(platform::Platform& platform);

}  // namespace zavo::controller
