#pragma once
// Renderer recovery as the controller loop drives it: following the desktop state, the receive
// deadline of the next attempt, the attempt itself, queueing a group whose renderer lost its
// desktop, and the status of the recovering run. Every call runs on the controller thread.
#include <atomic>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/desktop_monitor.h"
#include "controller/run.h"
#include "controller/status.h"
#include "display/display_info.h"
#include "mapping/mapping_error.h"
#include "mapping/start.h"
#include "platform/clock.h"

namespace zavo::controller {

// The one way into recovery: the controller loop calls these, a test may stand in its own.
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
  // The displays were laid out again: groups whose attempts ran out get a new budget.
  virtual void displays_changed(ActiveRun& run, const std::atomic<std::uint64_t>* live,
                                UiUpdateSink& sink) {
    (void)run;
    (void)live;
    (void)sink;
  }
};

// The controller's own recovery, on the session's platform and renderer host.
std::unique_ptr<RunRecovery> make_run_recovery(const mapping::SessionServices& services);

// What two display listings are compared on while the topology settles. The display id is the
// monitor device path, lowered.
struct TopologyKey {
  std::string id;
  std::uint32_t connector = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::uint32_t refresh_numerator = 0;
  std::uint16_t rotation_degrees = 0;
  std::uint32_t refresh_denominator = 0;
  friend auto operator<=>(const TopologyKey&, const TopologyKey&) = default;
};

// One key per display, sorted.
std::vector<TopologyKey> topology_keys(const std::vector<display::DisplayInfo>& displays);

// A recovery error worth no further attempt: the attempt left something behind, or it failed
// for a reason that is neither retryable (a lost desktop) nor a cancellation.
bool is_final_recovery_error(const mapping::MappingError& error);

// An armed record starts over: no failure, no attempts, due now when capture is allowed and
// waiting otherwise. A record that is not armed stays as it is.
void rearm_recovery(PendingRecovery& record, platform::Instant now, bool capture_allowed);

// Keeps the failure; with `retry`, the next attempt comes attempts × 500 ms later while fewer
// than four were made and that is still before the record gives up.
void record_recovery_failure(PendingRecovery& record, platform::Instant now, std::string failure,
                             bool retry);

}  // namespace zavo::controller
