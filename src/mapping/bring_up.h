#pragma once
// Bringing the session's virtual displays up: waiting until every group has its own virtual
// display in exactly the requested mode, setting the mode once where it is wrong.
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "display/display_info.h"
#include "mapping/mapping_error.h"
#include "mapping/plan.h"
#include "mapping/session.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "virtual_display/startup_cancel.h"

namespace zavo::mapping {

// 15 seconds, and 2 more for every group beyond eight.
platform::Duration topology_deadline(std::size_t group_count);

// Whether a virtual display shows the group: its connector, the requested size, unrotated, and
// the requested refresh as a fraction. The group's own rotation plays no part.
bool display_matches_group(const display::DisplayInfo& display, const MappingGroupRequest& group);
// The same for the group with this id and mode.
bool display_matches_group(const display::DisplayInfo& display, std::uint32_t group_id,
                           const VirtualMode& mode);

// "group 0 ready device=… actual=2560x1440@60/1 rotation=0 requested=…", or
// "group 0 absent requested=…" when no virtual display has the group's connector.
std::string describe_group_topology(const MappingGroupRequest& group,
                                    std::span<const display::DisplayInfo> virtual_displays);

// Every group's line in plan order, joined with "; ".
std::string topology_timeout_report(std::span<const MappingGroupRequest> groups,
                                    std::span<const display::DisplayInfo> virtual_displays);

// Polls the displays every 100 ms until each group's virtual display is in its mode, then
// returns those displays (from a full read) in plan order. Reports progress through `reporter`;
// gives up at the deadline or when `cancel` is set.
Result<std::vector<display::DisplayInfo>, MappingError> apply_topology(
    platform::Platform& platform, const std::vector<MappingGroupRequest>& groups,
    const SessionReporter& reporter, const virtual_display::StartupCancel& cancel);

}  // namespace zavo::mapping
