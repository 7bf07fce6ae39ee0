/*
 * Makes one attempt to put a mirror group's renderer back without restarting the session. It stops
 * the old renderer, polls the display listing until it holds still with both the target and the
 * group's virtual display in it, then re-aims the window migration and starts a new renderer on
 * those displays. The confirmed listing is the one handed on, so both displays come from a single
 * reading. The caller's watch can end the work between steps, and the outcome goes back as a
 * status whose retryable mark decides whether the caller schedules another attempt.
 */
#include "controller/recovery_attempt.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controller/recovery.h"
#include "diagnostics/log.h"
#include "display/enumerate.h"
#include "display/identity.h"
#include "display/mode.h"
#include "display/topology.h"
#include "mapping/bring_up.h"
#include "mapping/sinks.h"

namespace zavo::controller {
namespace {

using namespace std::chrono_literals;
using display::DisplayInfo;
using mapping::MappingError;

// Bounds the wait of one attempt; the watch can end it sooner when the run, the desktop or the
// recovery window does.
constexpr platform::Duration k_settle_limit = 7s;
constexpr platform::Duration k_settle_poll = 500ms;
// The first reading counts as 1, so three take two pauses and a settled result needs at least
// about a second.
constexpr std::uint8_t k_settled_reads = 3;

const DisplayInfo* group_virtual_display(const std::vector<DisplayInfo>& displays,
                                         std::uint32_t group_id) {
  auto found = std::find_if(displays.begin(), displays.end(), [group_id](const DisplayInfo& d) {
    // A virtual display carries its group's id as its connector. The pointer returned leads into
    // the caller's vector and is good only as long as that is.
    return d.is_virtual && d.connector == group_id;
  });
  return found == displays.end() ? nullptr : &*found;
}

// The target is there and the group's virtual display shows its mode.
bool listing_qualifies(const std::vector<DisplayInfo>& displays, const std::string& target,
                       std::uint32_t group_id, const mapping::VirtualMode& mode) {
  if (!display::find_physical_output(displays, target)) return false;
  return std::any_of(displays.begin(), displays.end(), [&](const DisplayInfo& d) {
    return d.is_virtual && mapping::display_matches_group(d, group_id, mode);
  });
}

// Three equal qualifying readings 500 ms apart, confirmed by a full reading: that reading.
Result<std::vector<DisplayInfo>, MappingError> wait_for_settled_displays(
    platform::Platform& platform, std::uint32_t group_id, const std::string& target,
    const mapping::VirtualMode& mode, const AttemptWatch& watch) {
  platform::Clock& clock = watch.clock;
  const platform::Instant deadline = clock.now() + k_settle_limit;
  std::optional<std::vector<TopologyKey>> previous;
  std::uint8_t equal_reads = 0;
  bool target_missing = false;  // in the last reading
  auto read = [&](bool details) -> Result<std::vector<DisplayInfo>, MappingError> {
    auto displays = display::enumerate_displays(platform, details);
    if (!displays) {
      // A topology that changes while it is read is what this wait waits out: worth another go.
      auto unread =
          mapping::group_display_error(group_id, mapping::k_stage_recovery, displays.error());
      unread.retryable = true;
      return fail(std::move(unread));
    }
    // Checked again because the enumeration itself takes time, and a listing read for a desktop
    // that has since changed must not be used.
    if (watch.cancelled()) return fail(mapping::cancelled_error());
    return std::move(*displays);
  };
  for (;;) {
    if (watch.cancelled()) return fail(mapping::cancelled_error());
    auto displays = read(false);
    if (!displays) return fail(std::move(displays.error()));
    target_missing = !display::find_physical_output(*displays, target);
    if (listing_qualifies(*displays, target, group_id, mode)) {
      auto keys = topology_keys(*displays);
      // Only qualifying readings are kept for comparison. Readings A, A, B, B, B count 1, 2, 1, 2,
      // 3, so a change starts the count over with the new layout as its first reading.
      if (previous && *previous == keys) {
        if (equal_reads < 255) ++equal_reads;
      } else {
        previous = std::move(keys);
        equal_reads = 1;
      }
    } else {
      // A listing without the target, or without the virtual display in its mode, breaks the row
      // even if the layout before it comes back.
      previous.reset();
      equal_reads = 0;
    }
    if (equal_reads >= k_settled_reads) {
      auto confirmed = read(true);
      if (!confirmed) return fail(std::move(confirmed.error()));
      // The polls read without details, so the detailed listing must still qualify and match them
      // before it is used. If it does not, the count goes back to zero and three new equal
      // readings are needed within the same 7 seconds.
      if (listing_qualifies(*confirmed, target, group_id, mode) &&
          topology_keys(*confirmed) == *previous) {
        return std::move(*confirmed);
      }
      previous.reset();
      equal_reads = 0;
    }
    // Tested after the reading, so at least one is made and a layout that settles on the last poll
    // is still accepted. The missing target is named from that last reading.
    if (clock.now() >= deadline) {
      std::string text = "display topology did not become stable within 7 seconds";
      if (target_missing) text += "; the target display " + target + " is not active";
      auto unsettled =
          mapping::group_mapping_error(group_id, mapping::k_stage_recovery, std::move(text));
      unsettled.retryable = true;
      return fail(std::move(unsettled));
    }
    clock.sleep(k_settle_poll);
  }
}

Status<MappingError> restart_on(const mapping::SessionServices& services, ActiveRun& run,
                                mapping::RunningGroup& group, const std::string& target_id,
                                const std::vector<DisplayInfo>& displays,
                                const AttemptWatch& watch) {
  const std::uint32_t id = group.ready.group_id;
  if (watch.cancelled()) return fail(mapping::cancelled_error());
  // Both displays are looked up before anything is changed, so an attempt that lacks one leaves
  // the snapshot and the migration as they were.
  auto target = mapping::find_group_target(displays, target_id);
  if (!target) {
    target.error().group_id = id;
    return fail(std::move(target.error()));
  }
  const DisplayInfo* source = group_virtual_display(displays, id);
  if (source == nullptr) return fail(mapping::recovery_stage_error(id));

  // The stop puts back the arrangement the user had before the session, not the one the virtual
  // displays pushed the physical ones into: a recovery only adds the physical displays the
  // start-time snapshot does not know (one plugged in meanwhile), as they are now.
  display::TopologySnapshot& saved = run.session.topology;
  for (const DisplayInfo& d : displays) {
    if (d.is_virtual) continue;
    const bool known = std::any_of(saved.begin(), saved.end(), [&](const DisplayInfo& s) {
      return display::display_ids_equal(s.id, d.id);
    });
    // Known displays keep their start-time entry. An added one is found as known by later
    // attempts, so retries neither add it twice nor overwrite it.
    if (!known) saved.push_back(d);
  }
  display::log_topology(*services.platform, "saved-at-recovery", saved);

  if (group.migration) {
    // Comes before the renderer start and has to succeed, since windows would otherwise still be
    // handled for the target's old place.
    if (auto aimed = group.migration->update_migration_target(*target, *source); !aimed) {
      // The re-aim reads the displays again, and those may still be moving: the next attempt
      // re-aims from the start.
      auto unaimed = mapping::group_mapping_error(id, mapping::k_stage_window_scanner,
                                                  std::move(aimed.error()));
      unaimed.retryable = true;
      return fail(std::move(unaimed));
    }
    // Windows that waited elsewhere for the target go to their places on it, shifted by the
    // re-aim wherever the target came back; its new scanner takes them from there.
    if (auto back = group.migration->return_parked_windows(); !back) {
      diagnostics::log_event_fmt(diagnostics::Level::Warn, "controller", "renderer-recovery",
                                 run.session_id, "group ", id,
                                 ": windows did not all go back to the target: ", back.error());
    }
  }

  // Made before the start because the renderer's error sink needs it from the first moment.
  auto state = mapping::new_group_sink_state(id, run.reporter);
  auto started =
      services.renderers->start_renderer(*target, *source, mapping::make_renderer_error_sink(state),
                                         group.rendering, [&watch] { return !watch.cancelled(); });
  if (!started) return fail(mapping::recovery_renderer_error(id, started.error()));
  // The group is changed only once the start has succeeded, and the source fields are taken anew
  // because the virtual display may have come back under another id or device. Forwarding begins
  // last, when the group already holds the renderer and sink it belongs to.
  group.renderer = std::move(*started);
  group.sink = state;
  group.ready.source = source->id;
  group.ready.device = source->device;
  group.ready.sunshine = source->sunshine;
  mapping::begin_forwarding(*state);
  return {};
}

}  // namespace

Status<MappingError> run_recovery_attempt(const mapping::SessionServices& services, ActiveRun& run,
                                          std::uint32_t group_id, const AttemptWatch& watch) {
  mapping::RunningGroup* group = mapping::find_running_group(run.session.groups, group_id);
  if (group == nullptr) {
    return fail(mapping::group_mapping_error(group_id, mapping::k_stage_recovery,
                                             "mapping group is no longer active"));
  }
  const std::string* target = mapping::mirror_target(group->route);
  if (target == nullptr) {
    return fail(mapping::group_mapping_error(group_id, mapping::k_stage_recovery,
                                             "stream-only group has no renderer"));
  }
  // Copied, so the id does not depend on the group's route during the stop and the long wait.
  const std::string target_id = *target;
  // Nothing new is started while the old renderer may still be running; a failed stop ends the
  // attempt. The group pointer is used again afterwards, so the stop must not add or remove
  // groups.
  if (auto stopped = mapping::stop_group_renderer(run.session.groups, group_id); !stopped) {
    return fail(std::move(stopped.error()));
  }
  const mapping::VirtualMode mode = group->ready.mode;
  auto settled = wait_for_settled_displays(*services.platform, group_id, target_id, mode, watch);
  if (!settled) return fail(std::move(settled.error()));
  return restart_on(services, run, *group, target_id, *settled, watch);
}

}  // namespace zavo::controller
