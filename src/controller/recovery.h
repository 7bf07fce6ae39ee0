#pragma once
// Renderer recovery as the controller loop drives it: following the desktop state, the receive
// deadline of the next attempt, the attempt itself, queueing a group whose renderer lost its
// desktop, and the status of the recovering run. Every call runs on the controller thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "controller/desktop_monitor.h"
#include "controller/run.h"
#include "controller/status.h"
#include "mapping/start.h"
#include "platform/clock.h"

namespace zavo::controller {

class RunRecovery {
 public:
  virtual ~RunRecovery() = default;
  // Takes in a change of the live state (`live` is the monitor's word, or none without a
  // monitor) against `last`, which it updates, with or without a run.
  virtual void desktop_changed(ActiveRun* run, const std::atomic<std::uint64_t>* live,
                               DesktopState& last, UiUpdateSink& sink) = 0;
  // Makes at most one recovery attempt of the run.
  virtual void tick(ActiveRun& run, const std::atomic<std::uint64_t>* live, DesktopState last,
                    UiUpdateSink& sink) = 0;
  // How long the loop may block before the next attempt is due; none: without a limit.
  virtual std::optional<platform::Duration> next_deadline(ActiveRun& run) = 0;
  // Queues the group and stops its renderer.
  virtual void queue(ActiveRun& run, std::uint32_t group_id, bool capture_allowed) = 0;
  virtual void publish_status(ActiveRun& run, bool capture_allowed, UiUpdateSink& sink) = 0;
};

// The controller's own recovery. For now it only follows the desktop state: nothing is queued
// and no attempt is made.
std::unique_ptr<RunRecovery> make_run_recovery(const mapping::SessionServices& services);

}  // namespace zavo::controller
