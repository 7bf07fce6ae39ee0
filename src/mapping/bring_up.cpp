/*
 * Waits until the virtual displays show the modes a plan's groups ask for, then returns one
 * display per group in group order. A group belongs to the display whose connector equals its id.
 * Each turn of the polling loop in apply_topology reads the displays, reports a changed status,
 * fails on a topology that waiting cannot mend, and sets the mode of groups that do not match yet.
 * Once all match, a second, full reading must confirm it; otherwise polling goes on until the
 * deadline.
 */
#include "mapping/bring_up.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "base/text.h"
#include "display/enumerate.h"
#include "display/mode.h"

namespace zavo::mapping {
namespace {

using display::DisplayInfo;
using namespace std::chrono_literals;

// The deadline is tested before this pause, so the loop can pass it by up to one pause and one
// more reading.
constexpr platform::Duration k_poll_interval = 100ms;

// The enumerator counts quarter turns: a value of 3 prints as 270.
std::string degrees(Rotation rotation) {
  return to_decimal(static_cast<std::uint32_t>(rotation) * 90);
}

// The group's rotation appears only as the orientation. The topology rotation is a fixed 0 because
// display_matches_group demands an unrotated display whatever the group asks for.
std::string requested_part(const MappingGroupRequest& group) {
  return to_decimal(group.mode.width) + "x" + to_decimal(group.mode.height) + "@" +
         to_decimal(group.mode.refresh_numerator) + "/" +
         to_decimal(group.mode.refresh_denominator) + " orientation=" + degrees(group.rotation) +
         " topology_rotation=0";
}

// The result points into the caller's displays and is valid only as long as they are. Null means
// that the connector has no display.
const DisplayInfo* first_on_connector(std::span<const DisplayInfo> displays,
                                      std::uint32_t connector) {
  for (const auto& display : displays) {
    if (display.connector == connector) return &display;
  }
  return nullptr;
}

std::vector<DisplayInfo> virtual_only(const std::vector<DisplayInfo>& displays) {
  std::vector<DisplayInfo> out;
  std::copy_if(displays.begin(), displays.end(), std::back_inserter(out),
               [](const DisplayInfo& d) { return d.is_virtual; });
  return out;
}

// The second display of the first pair sharing a connector, if any.
const DisplayInfo* repeated_connector(std::span<const DisplayInfo> displays) {
  for (std::size_t i = 0; i < displays.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (displays[j].connector == displays[i].connector) return &displays[i];
    }
  }
  return nullptr;
}

// The second display of the first pair sharing a GDI name (ASCII case folded), if any.
const DisplayInfo* repeated_device(std::span<const DisplayInfo> displays) {
  for (std::size_t i = 0; i < displays.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (ascii_iequals(displays[j].device, displays[i].device)) return &displays[i];
    }
  }
  return nullptr;
}

// One entry per group in plan order, absent ones included, so equal texts mean that nothing worth
// reporting has changed.
std::string join_status(std::span<const MappingGroupRequest> groups,
                        std::span<const DisplayInfo> virtual_displays) {
  std::vector<std::string> lines;
  for (const auto& group : groups)
    lines.push_back(describe_group_topology(group, virtual_displays));
  return join_with_semicolons(lines);
}

MappingError topology_error(std::string message, std::optional<std::uint32_t> group = {}) {
  return MappingError{k_stage_topology, group, std::move(message)};
}

// The hard checks: a topology that no waiting can mend.
Status<MappingError> check_virtual_topology(std::span<const MappingGroupRequest> groups,
                                            std::span<const DisplayInfo> virtual_displays) {
  // Runs first, so the connectors named by the later checks are known to be ids of requested
  // groups.
  for (const auto& display : virtual_displays) {
    const bool wanted = std::any_of(groups.begin(), groups.end(), [&](const auto& group) {
      return group.id == display.connector;
    });
    if (!wanted) {
      return fail(topology_error("unexpected ZAVO virtual connector " +
                                 to_decimal(display.connector) + " is active"));
    }
  }
  if (const auto* repeated = repeated_connector(virtual_displays)) {
    return fail(topology_error("more than one virtual source reported the same connector",
                               repeated->connector));
  }
  // A shared GDI name counts as an error only when there are as many displays as groups. With two
  // groups and both displays on one name, the start fails for the second display; while fewer are
  // present, polling goes on.
  if (virtual_displays.size() == groups.size()) {
    if (const auto* cloned = repeated_device(virtual_displays)) {
      return fail(
          topology_error("virtual connectors were cloned onto one GDI source", cloned->connector));
    }
  }
  return {};
}

}  // namespace

platform::Duration topology_deadline(std::size_t group_count) {
  // The comparison keeps the unsigned subtraction from wrapping below 8. Eight groups or fewer get
  // 15 seconds; ten get 15 + 2 * 2 = 19.
  const std::size_t extra = group_count > 8 ? group_count - 8 : 0;
  return 15s + 2s * static_cast<std::int64_t>(extra);
}

bool display_matches_group(const DisplayInfo& display, const MappingGroupRequest& group) {
  return display_matches_group(display, group.id, group.mode);
}

bool display_matches_group(const DisplayInfo& display, std::uint32_t group_id,
                           const VirtualMode& mode) {
  // Refresh rates are compared as fractions by cross-multiplying, without rounding: a requested
  // 60/1 matches a shown 60000/1000, since 1 * 60000 equals 60 * 1000, but not 59940/1000. The
  // mode's factors are widened first so that the products do not overflow 32 bits.
  return display.connector == group_id &&
         static_cast<std::int64_t>(display.width()) == std::int64_t{mode.width} &&
         static_cast<std::int64_t>(display.height()) == std::int64_t{mode.height} &&
         display.rotation == Rotation::Deg0 &&
         std::uint64_t{mode.refresh_denominator} * display.refresh_numerator ==
             std::uint64_t{mode.refresh_numerator} * display.refresh_denominator;
}

std::string describe_group_topology(const MappingGroupRequest& group,
                                    std::span<const DisplayInfo> virtual_displays) {
  const DisplayInfo* display = first_on_connector(virtual_displays, group.id);
  // With no display there is only the request to show, such as "group 1 absent
  // requested=1920x1080@60/1 orientation=0 topology_rotation=0".
  if (display == nullptr) {
    return "group " + to_decimal(group.id) + " absent requested=" + requested_part(group);
  }
  const std::string actual = to_decimal(display->width()) + "x" + to_decimal(display->height()) +
                             "@" + to_decimal(display->refresh_numerator) + "/" +
                             to_decimal(display->refresh_denominator) +
                             " rotation=" + degrees(display->rotation);
  // Uses the same test as the polling loop, so "ready" in the text agrees with what the loop
  // decides from that reading.
  return "group " + to_decimal(group.id) + " " +
         (display_matches_group(*display, group) ? "ready" : "observed") +
         " device=" + display->device + " actual=" + actual + " requested=" + requested_part(group);
}

std::string topology_timeout_report(std::span<const MappingGroupRequest> groups,
                                    std::span<const DisplayInfo> virtual_displays) {
  return join_status(groups, virtual_displays);
}

Result<std::vector<DisplayInfo>, MappingError> apply_topology(
    platform::Platform& platform, const std::vector<MappingGroupRequest>& groups,
    const SessionReporter& reporter, const virtual_display::StartupCancel& cancel) {
  platform::Clock& clock = *platform.clock;
  const platform::Duration allowed = topology_deadline(groups.size());
  const platform::Instant deadline = clock.now() + allowed;
  // Ids of the groups whose mode has been tried. They stay listed for the whole call, even if the
  // display goes away and comes back.
  std::vector<std::uint32_t> applied;
  std::optional<std::string> last_status;
  std::vector<DisplayInfo> virtual_displays;

  for (;;) {
    // Looked at once per turn, so a cancel that arrives during the pause or while modes are being
    // set takes effect at the next turn.
    if (auto go_on = check_start_cancelled(cancel); !go_on) return fail(go_on.error());

    auto reading = display::enumerate_displays(platform, false);
    if (!reading) return fail(mapping_error(k_stage_topology, reading.error()));
    virtual_displays = virtual_only(*reading);

    // Reported before the hard checks, so a topology that makes them fail has already been shown
    // to the reporter.
    std::string status = join_status(groups, virtual_displays);
    if (!last_status || *last_status != status) {
      reporter(TopologyProgress{status});
      last_status = std::move(status);
    }

    if (auto sound = check_virtual_topology(groups, virtual_displays); !sound) {
      return fail(sound.error());
    }

    bool all_ready = true;
    for (const auto& group : groups) {
      const DisplayInfo* display = first_on_connector(virtual_displays, group.id);
      // An absent display is not an error: it may still arrive before the deadline, and the other
      // groups are handled meanwhile.
      if (display == nullptr) {
        all_ready = false;
        continue;
      }
      if (display_matches_group(*display, group)) continue;
      all_ready = false;
      // A mode that was accepted but does not show is not set again: the deadline decides.
      if (std::find(applied.begin(), applied.end(), group.id) != applied.end()) continue;
      applied.push_back(group.id);
      const std::string prefix = "group " + to_decimal(group.id) + " mode apply ";
      reporter(TopologyProgress{"group " + to_decimal(group.id) + " applying mode on device=" +
                                display->device + " requested=" + requested_part(group)});
      // A rejected mode ends the start at once, without waiting for the deadline. An accepted one
      // is judged only by a later reading, as all_ready is already false for this turn.
      if (auto set = display::set_display_mode(platform, *display, group.mode); !set) {
        reporter(TopologyProgress{prefix + "rejected on device=" + display->device + ": " +
                                  set.error().message()});
        return fail(group_display_error(group.id, k_stage_mode, set.error()));
      }
      reporter(TopologyProgress{prefix + "accepted on device=" + display->device +
                                "; waiting for topology"});
    }

    if (all_ready) {
      // The confirming read is a full one: only it carries the streaming host's names.
      auto confirming = display::enumerate_displays(platform, true);
      if (!confirming) return fail(mapping_error(k_stage_topology, confirming.error()));
      const auto confirmed = virtual_only(*confirming);
      // The displays may have changed since the quick reading, so count, connectors and names are
      // checked again. A mismatch is no failure here: control falls through to the deadline test
      // and another turn.
      if (confirmed.size() == groups.size() && repeated_connector(confirmed) == nullptr &&
          repeated_device(confirmed) == nullptr) {
        std::vector<DisplayInfo> sources;
        for (const auto& group : groups) {
          const auto match = std::find_if(confirmed.begin(), confirmed.end(), [&](const auto& d) {
            return display_matches_group(d, group);
          });
          // Leaves `sources` shorter than `groups`, which the size test below takes as not
          // confirmed.
          if (match == confirmed.end()) break;
          sources.push_back(*match);
        }
        if (sources.size() == groups.size()) return sources;
      }
    }

    // Tested after the readiness check, so displays that become ready in the last reading still
    // succeed even when the time is up.
    if (clock.now() >= deadline) {
      const std::string seconds = to_decimal(static_cast<std::int64_t>(
          std::chrono::duration_cast<std::chrono::seconds>(allowed).count()));
      // Describes this turn's quick reading, not the confirming one, so every group can read
      // "ready" in a timeout when only the confirmation kept failing.
      const std::string report = topology_timeout_report(groups, virtual_displays);
      reporter(TopologyProgress{"timeout after " + seconds + " seconds; " + report});
      return fail(topology_error("virtual displays were not ready after " + seconds + " seconds; " +
                                 report));
    }
    clock.sleep(k_poll_interval);
  }
}

}  // namespace zavo::mapping
