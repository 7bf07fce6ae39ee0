/*
 * Brings back the renderers of a run's mirror groups after they lose their desktop. Each affected
 * group has a record in run.recoveries with its next due time, attempt count, give-up time and
 * last failure. Desktop changes and queue calls stop renderers and create records; the loop blocks
 * until the next deadline and calls tick, which runs the earliest due attempt and settles its
 * outcome. Success erases the record, a retryable failure schedules another go, and a spent or
 * final one leaves the record in place with nothing due. The published status is worked out from
 * these records.
 */
#include "controller/recovery.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "base/text.h"
#include "controller/recovery_attempt.h"
#include "diagnostics/log.h"
#include "display/enumerate.h"
#include "display/identity.h"
#include "display/mode.h"
#include "mapping/sinks.h"

namespace zavo::controller {
namespace {

using namespace std::chrono_literals;
using diagnostics::Level;
using mapping::MappingError;

constexpr std::string_view k_module = "controller";
// Multiplied by the attempts made, so the pauses after failures 1, 2 and 3 are 500, 1000 and 1500
// ms.
constexpr platform::Duration k_retry_step = 500ms;
// Runs from the start of a record's first attempt, not of each attempt. If three attempts each
// spend 7 seconds waiting for the displays to settle, their pauses of 3 seconds in all put the
// fourth at 24 s, and it is cut off at 30 s before its own 7 are over.
constexpr platform::Duration k_recovery_window = 30s;
constexpr std::uint8_t k_attempt_limit = 4;

void log_error(const ActiveRun& run, const MappingError& error) {
  diagnostics::log_event_string(Level::Error, k_module, error.stage, run.session_id,
                                error.display());
}

PendingRecovery& record_of(ActiveRun& run, std::uint32_t group_id, const char* broken) {
  auto found = run.recoveries.find(group_id);
  // Relies on fatal not returning, since the iterator is dereferenced right after. The reference
  // handed out points into run.recoveries and is dead once that record is erased.
  if (found == run.recoveries.end()) fatal(broken);
  return found->second;
}

// The displays a parked group's windows may wait on: the physical ones that no mirror group of
// the run covers, since another group's mirror window hides what is on its target and its
// scanner would take it.
std::vector<display::DisplayInfo> shown_displays(const ActiveRun& run, std::uint32_t group_id,
                                                 std::vector<display::DisplayInfo> displays) {
  std::erase_if(displays, [&](const display::DisplayInfo& display) {
    if (display.is_virtual) return true;
    return std::any_of(run.session.groups.begin(), run.session.groups.end(),
                       [&](const auto& other) {
                         const std::string* target = mapping::mirror_target(other.route);
                         // A group without a mirror target covers no display. The parked group's
                         // own target is not filtered out either, which is harmless because
                         // park_windows asks only when that target is missing from the listing.
                         if (other.ready.group_id == group_id || target == nullptr) return false;
                         return display::display_ids_equal(display.id, *target);
                       });
  });
  return displays;
}

// A group left degraded shows nothing on its target: its scanner stops taking the windows that
// turn up there (what it gathered about a target that shows nothing is dropped, as a re-aim
// drops it), and the windows it took go back to the target while the target is there to take
// them, or wait on a display the user sees while it is gone. A later recovery's re-aim starts a
// scanner that takes them over again.
void park_windows(platform::Platform& platform, ActiveRun& run, std::uint32_t group_id) {
  mapping::RunningGroup* group = mapping::find_running_group(run.session.groups, group_id);
  if (group == nullptr || !group->migration) return;
  const std::string* target = mapping::mirror_target(group->route);
  if (target == nullptr) return;
  // Comes before any window is moved, so the scanner cannot take back what is restored below, and
  // before the listing is read, so it is dropped even when that read fails.
  group->migration->drop_window_scanner();
  auto displays = display::enumerate_displays(platform, false);
  if (!displays) {
    diagnostics::log_event_fmt(Level::Warn, k_module, "renderer-recovery-failed", run.session_id,
                               "group ", group_id,
                               ": windows stay where they are: ", displays.error().message());
    return;
  }
  // The target decides the way: missing, the windows are spread over the displays in sight;
  // present, they are restored to it. The listing is moved from only inside this branch, after the
  // search has used it.
  if (!display::find_physical_output(*displays, *target)) {
    const auto shown = shown_displays(run, group_id, std::move(*displays));
    if (auto parked = group->migration->park_windows(shown); !parked) {
      diagnostics::log_event_fmt(
          Level::Warn, k_module, "renderer-recovery-failed", run.session_id, "group ", group_id,
          ": windows did not all go to a display in sight: ", parked.error());
    }
    return;
  }
  if (auto restored = group->migration->restore_windows(); !restored) {
    diagnostics::log_event_fmt(Level::Warn, k_module, "renderer-recovery-failed", run.session_id,
                               "group ", group_id,
                               ": windows did not all go back to the target: ", restored.error());
  }
}

// The attempt's outcome, with the desktop as it is now.
void settle_attempt(platform::Platform& platform, ActiveRun& run, std::uint32_t group_id,
                    const Status<MappingError>& result, DesktopState began, DesktopState live) {
  platform::Clock& clock = *platform.clock;
  PendingRecovery& record = record_of(run, group_id, "pending group selected");
  const platform::Instant now = clock.now();
  // Compares the state the attempt started under with the one read after it, so a change of
  // revision counts even when capture is allowed in both.
  const bool desktop_moved = live != began;
  if (result && !desktop_moved) {
    run.recoveries.erase(group_id);
    diagnostics::log_event_fmt(Level::Info, k_module, "renderer-recovered", run.session_id,
                               "group ", group_id,
                               ": first frame presented; virtual display retained");
    return;
  }
  // A success is worth nothing here, because the renderer was started for the earlier desktop
  // state. A final error is not excused by the move: it falls through and is recorded as a
  // failure.
  if (desktop_moved && (result || !is_final_recovery_error(result.error()))) {
    // Whatever started belongs to a desktop that is gone: wait for the new one.
    if (auto stopped = mapping::stop_group_renderer(run.session.groups, group_id); !stopped) {
      log_error(run, stopped.error());
      // A renderer that could not be stopped must not get a second one started beside it, so the
      // failure is recorded without a retry and the record is disarmed.
      record_recovery_failure(record, now, stopped.error().display(), false);
      return;
    }
    // The interrupted attempt is not charged to the group: the count and the 30-second window
    // start afresh, with the next attempt due at once if capture is allowed now.
    rearm_recovery(record, now, live.capture_allowed);
    diagnostics::log_event_fmt(Level::Info, k_module, "renderer-wait-desktop", run.session_id,
                               "group ", group_id, ": recovery interrupted by desktop transition");
    return;
  }
  const MappingError& error = result.error();
  // With the run and the desktop unchanged, only the record's 30 seconds cancel an attempt.
  std::string failure = error.stage == mapping::k_stage_cancelled && !error.cleanup_incomplete
                            ? "desktop recovery exceeded 30 seconds; last failure: " +
                                  record.last_failure.value_or("first frame not ready")
                            : error.display();
  record_recovery_failure(record, now, failure, !is_final_recovery_error(error));
  if (record.next_attempt) {
    diagnostics::log_event_fmt(Level::Warn, k_module, "renderer-retry", run.session_id, "group ",
                               group_id, ": ", failure);
  } else {
    diagnostics::log_event_fmt(Level::Error, k_module, "renderer-recovery-failed", run.session_id,
                               "group ", group_id, ": ", failure);
    // Reached for a final error as well as for a spent budget. Only the spent budget leaves the
    // record armed, so that a later desktop or display change can start it over.
    park_windows(platform, run, group_id);
  }
}

// The operations the loop's recovery is made of, defined below.
void controller_queue_recovery(ActiveRun& run, platform::Clock& clock, std::uint32_t group_id,
                               bool capture_allowed);
void controller_desktop_changed(ActiveRun* run, platform::Clock& clock,
                                const std::atomic<std::uint64_t>* live, DesktopState& last,
                                UiUpdateSink& sink);
std::optional<platform::Duration> controller_next_deadline(const ActiveRun& run,
                                                           platform::Clock& clock);
void controller_tick(const mapping::SessionServices& services, ActiveRun& run,
                     const std::atomic<std::uint64_t>* live, DesktopState last, UiUpdateSink& sink);
void controller_publish_recovery_status(const ActiveRun& run, bool capture_allowed,
                                        UiUpdateSink& sink);
// A target unplugged and plugged back is no change of the desktop: the display change re-arms
// every record whose attempts ran out (armed, a failure, nothing due).
void controller_displays_changed(ActiveRun& run, platform::Clock& clock,
                                 const std::atomic<std::uint64_t>* live, UiUpdateSink& sink);

// Binds the interface to the free functions below and keeps no recovery state of its own: that
// lives in the run and in the loop's last desktop state. The services are held as a copy, but the
// platform and its clock are reached through pointers and must outlive this object.
class ControllerRecovery final : public RunRecovery {
 public:
  explicit ControllerRecovery(mapping::SessionServices services) : services_(services) {}

  void desktop_changed(ActiveRun* run, const std::atomic<std::uint64_t>* live, DesktopState& last,
                       UiUpdateSink& sink) override {
    controller_desktop_changed(run, clock(), live, last, sink);
  }
  void tick(ActiveRun& run, const std::atomic<std::uint64_t>* live, DesktopState last,
            UiUpdateSink& sink) override {
    controller_tick(services_, run, live, last, sink);
  }
  std::optional<platform::Duration> next_deadline(ActiveRun& run) override {
    return controller_next_deadline(run, clock());
  }
  void queue(ActiveRun& run, std::uint32_t group_id, bool capture_allowed) override {
    controller_queue_recovery(run, clock(), group_id, capture_allowed);
  }
  void publish_status(ActiveRun& run, bool capture_allowed, UiUpdateSink& sink) override {
    controller_publish_recovery_status(run, capture_allowed, sink);
  }
  void displays_changed(ActiveRun& run, const std::atomic<std::uint64_t>* live,
                        UiUpdateSink& sink) override {
    controller_displays_changed(run, clock(), live, sink);
  }

 private:
  platform::Clock& clock() { return *services_.platform->clock; }
  mapping::SessionServices services_;
};

}  // namespace

std::unique_ptr<RunRecovery> make_run_recovery(const mapping::SessionServices& services) {
  return std::make_unique<ControllerRecovery>(services);
}

std::vector<TopologyKey> topology_keys(const std::vector<display::DisplayInfo>& displays) {
  std::vector<TopologyKey> keys;
  keys.reserve(displays.size());
  for (const auto& d : displays) {
    // The values follow the order of TopologyKey's fields, with the rotation between the two
    // refresh numbers. Rotation is taken as a count of quarter turns, so 3 becomes 270 degrees.
    keys.push_back({ascii_lowercase(d.id), d.connector, d.left, d.top, d.right, d.bottom,
                    d.refresh_numerator,
                    static_cast<std::uint16_t>(static_cast<unsigned>(d.rotation) * 90u),
                    d.refresh_denominator});
  }
  // Sorting lets two listings of the same displays compare equal even when they were enumerated in
  // a different order.
  std::sort(keys.begin(), keys.end());
  return keys;
}

bool is_final_recovery_error(const MappingError& error) {
  // Incomplete cleanup outweighs the rest: a retryable error that left something behind is final,
  // while a clean cancellation is worth another go even when it is not marked retryable.
  const bool recoverable =
      !error.cleanup_incomplete && (error.retryable || error.stage == mapping::k_stage_cancelled);
  return !recoverable;
}

void rearm_recovery(PendingRecovery& record, platform::Instant now, bool capture_allowed) {
  // A final failure cleared armed and left nothing due, so no tick picks the record and neither a
  // desktop change nor a display change restarts that group.
  if (!record.armed) return;
  record.last_failure.reset();
  record.next_attempt = capture_allowed ? std::optional<platform::Instant>(now) : std::nullopt;
  // Cleared so that the next tick opens a new 30-second window; a kept value would cut the new
  // attempts short.
  record.give_up.reset();
  record.attempts = 0;
}

void record_recovery_failure(PendingRecovery& record, platform::Instant now, std::string failure,
                             bool retry) {
  record.last_failure = std::move(failure);
  record.armed = retry;
  // At least 1, because a failure can be recorded before any attempt was made, as when queueing
  // cannot stop the renderer.
  const unsigned made = std::max<unsigned>(record.attempts, 1);
  const platform::Instant retry_at = now + made * k_retry_step;
  // All limits must leave room. After attempt 2 the pause is 1000 ms, so a failure 29.5 s into the
  // window would be due at 30.5 s and gets no retry. With retry true but a limit reached, the
  // record stays armed with a failure and nothing due, which is the state
  // controller_displays_changed looks for.
  if (retry && record.attempts < k_attempt_limit && record.give_up && retry_at < *record.give_up) {
    record.next_attempt = retry_at;
  } else {
    record.next_attempt.reset();
  }
}

namespace {

void controller_queue_recovery(ActiveRun& run, platform::Clock& clock, std::uint32_t group_id,
                               bool capture_allowed) {
  const platform::Instant now = clock.now();
  // A record that is already there keeps its attempts, due time and window, so queueing a group
  // twice does not give it a new budget. A new one without capture has no due time and waits for a
  // re-arm.
  if (auto [record, inserted] = run.recoveries.try_emplace(group_id); inserted) {
    record->second.group_id = group_id;
    if (capture_allowed) record->second.next_attempt = now;
  }
  PendingRecovery& record = record_of(run, group_id, "pending group inserted");
  // The stop is made for an existing record too. If it fails, the record is disarmed and its due
  // time cleared, so no attempt follows.
  if (auto stopped = mapping::stop_group_renderer(run.session.groups, group_id); !stopped) {
    log_error(run, stopped.error());
    record_recovery_failure(record, now, stopped.error().display(), false);
  }
}

void controller_desktop_changed(ActiveRun* run, platform::Clock& clock,
                                const std::atomic<std::uint64_t>* live, DesktopState& last,
                                UiUpdateSink& sink) {
  const DesktopState state = read_desktop_state(live);
  if (state == last) return;
  // Stored before the run is looked at, so a change seen without a run is not taken for a new one
  // later. It also lets tick go on, which refuses to work while the live state differs from this.
  last = state;
  if (run == nullptr || run->cancel->is_cancelled()) return;
  diagnostics::log_event_fmt(Level::Info, k_module, "desktop-state", run->session_id,
                             "capture_allowed=", state.capture_allowed,
                             ", revision=", state.revision);
  // The ids are gathered first, so the groups are no longer being walked when queueing stops their
  // renderers.
  std::vector<std::uint32_t> mirrors;
  for (const auto& group : run->session.groups) {
    if (mapping::mirror_target(group.route)) mirrors.push_back(group.ready.group_id);
  }
  for (const std::uint32_t id : mirrors) {
    controller_queue_recovery(*run, clock, id, state.capture_allowed);
    // Queueing leaves an older record's budget alone, so the re-arm is what gives every mirror
    // group fresh attempts on the new desktop. It passes over a record that queueing has just
    // disarmed because the renderer would not stop.
    rearm_recovery(record_of(*run, id, "pending group inserted"), clock.now(),
                   state.capture_allowed);
  }
  if (!run->recoveries.empty())
    controller_publish_recovery_status(*run, state.capture_allowed, sink);
}

std::optional<platform::Duration> controller_next_deadline(const ActiveRun& run,
                                                           platform::Clock& clock) {
  if (run.cancel->is_cancelled()) return std::nullopt;
  std::optional<platform::Instant> earliest;
  for (const auto& [id, record] : run.recoveries) {
    if (record.next_attempt && (!earliest || *record.next_attempt < *earliest)) {
      earliest = record.next_attempt;
    }
  }
  // Records that wait for a desktop or have run out have no due time and do not wake the loop.
  if (!earliest) return std::nullopt;
  const platform::Instant now = clock.now();
  // An overdue attempt yields zero rather than a negative wait.
  return *earliest <= now ? platform::Duration::zero() : *earliest - now;
}

void controller_tick(const mapping::SessionServices& services, ActiveRun& run,
                     const std::atomic<std::uint64_t>* live, DesktopState last,
                     UiUpdateSink& sink) {
  if (run.cancel->is_cancelled() || run.recoveries.empty()) return;
  platform::Clock& clock = *services.platform->clock;
  const platform::Instant now = clock.now();
  // The map is ordered by group id: a later record wins only when it is strictly earlier.
  std::optional<std::uint32_t> chosen;
  platform::Instant chosen_at{};
  for (const auto& [id, record] : run.recoveries) {
    if (!record.next_attempt || *record.next_attempt > now) continue;
    // With groups 1 and 2 due at the same instant, group 1 goes first and group 2 is left for a
    // later tick.
    if (!chosen || *record.next_attempt < chosen_at) {
      chosen = id;
      chosen_at = *record.next_attempt;
    }
  }
  if (!chosen) return;
  const DesktopState state = read_desktop_state(live);
  if (state != last) return;  // the desktop change is taken in first
  PendingRecovery& record = record_of(run, *chosen, "pending group selected");
  if (!state.capture_allowed) {
    // Clears the due time, so the loop does not keep waking for an attempt that cannot run; the
    // re-arm on the next desktop change sets it again.
    rearm_recovery(record, now, false);
    controller_publish_recovery_status(run, false, sink);
    return;
  }
  // The due time is taken away and the attempt counted before it runs, so settling finds nothing
  // due unless it schedules a retry, and the pause is worked out with this attempt included.
  record.next_attempt.reset();
  ++record.attempts;
  // Set by the first attempt only, so later ones share what is left of the same window.
  if (!record.give_up) record.give_up = now + k_recovery_window;
  diagnostics::log_event_fmt(Level::Info, k_module, "renderer-recovery", run.session_id, "group ",
                             *chosen, ": in-place attempt ", unsigned{record.attempts},
                             ", desktop revision ", state.revision);
  const AttemptWatch watch{*run.cancel, live, state, *record.give_up, clock};
  const Status<MappingError> result = run_recovery_attempt(services, run, *chosen, watch);

  if (run.cancel->is_cancelled()) {
    // The stop that cancelled the run reports what cannot be retried; nothing else matters now.
    if (!result && is_final_recovery_error(result.error())) {
      log_error(run, result.error());
      // Kept on the run because the record is not settled on this path; errors worth a retry are
      // dropped.
      run.failure = result.error();
    }
    return;
  }
  // Read again because the attempt may have taken seconds; settling and the status both use the
  // desktop as it is now.
  const DesktopState after = read_desktop_state(live);
  settle_attempt(*services.platform, run, *chosen, result, state, after);
  controller_publish_recovery_status(run, after.capture_allowed, sink);
}

void controller_displays_changed(ActiveRun& run, platform::Clock& clock,
                                 const std::atomic<std::uint64_t>* live, UiUpdateSink& sink) {
  if (run.cancel->is_cancelled()) return;
  const DesktopState state = read_desktop_state(live);
  bool rearmed = false;
  for (auto& [id, record] : run.recoveries) {
    // Passes over records that are disarmed, already scheduled, or waiting for a desktop without a
    // failure. The re-arm clears the failure, so with capture not allowed a second display change
    // does not match the same record again.
    if (!record.armed || record.next_attempt || !record.last_failure) continue;
    rearm_recovery(record, clock.now(), state.capture_allowed);
    diagnostics::log_event_fmt(Level::Info, k_module, "renderer-recovery", run.session_id, "group ",
                               id, ": displays changed; recovery starts over");
    rearmed = true;
  }
  if (rearmed) controller_publish_recovery_status(run, state.capture_allowed, sink);
}

void controller_publish_recovery_status(const ActiveRun& run, bool capture_allowed,
                                        UiUpdateSink& sink) {
  if (run.recoveries.empty()) {
    controller_publish_status(sink, ControllerUpdate{running_status()});
    return;
  }
  const auto& groups = run.session.groups;
  for (const auto& [id, record] : run.recoveries) {
    // A failure with nothing due marks a group that has run out. The first one in id order sets
    // the status, ahead of groups still recovering. A re-armed record waiting for its desktop has
    // no failure and so counts as recovering.
    if (record.next_attempt || !record.last_failure) continue;
    const mapping::RunningGroup* group = mapping::find_running_group(groups, id);
    if (group == nullptr) fatal("pending recovery belongs to an active group");
    // The user is shown the place in the run's group list counted from 1, not the group id: the
    // second entry gives 2. The subtraction needs the pointer to come from this same vector.
    const auto position = static_cast<std::size_t>(group - groups.data()) + 1;
    controller_publish_status(sink,
                              ControllerUpdate{degraded_status(position, *record.last_failure)});
    return;
  }
  controller_publish_status(sink, ControllerUpdate{recovering_status(capture_allowed)});
}

}  // namespace
}  // namespace zavo::controller
