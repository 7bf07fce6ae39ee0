#pragma once
// How a mapping session is requested: the plan of groups, and its check before anything runs.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "config/model.h"
#include "mapping/mapping_error.h"
#include "virtual_display/geometry.h"

namespace zavo::mapping {

using config::RenderingOptions;
using virtual_display::Rotation;
using virtual_display::VirtualMode;

// A mirror group shows its virtual display over a physical target, named by a display id or a
// monitor device path.
struct MirrorRoute {
  std::string target;
  friend bool operator==(const MirrorRoute&, const MirrorRoute&) = default;
};

// A stream-only group has no target on this machine.
struct StreamOnlyRoute {
  friend bool operator==(const StreamOnlyRoute&, const StreamOnlyRoute&) = default;
};

using MappingRoute = std::variant<MirrorRoute, StreamOnlyRoute>;

// The mirror target of a route, or nothing for a stream-only one.
inline const std::string* mirror_target(const MappingRoute& route) {
  const auto* mirror = std::get_if<MirrorRoute>(&route);
  return mirror ? &mirror->target : nullptr;
}

struct MappingGroupRequest {
  std::uint32_t id = 0;  // also the connector index of the group's virtual display: 0 to 15
  RenderingOptions rendering;
  VirtualMode mode;
  Rotation rotation = Rotation::Deg0;  // reported in the group's ready record; never applied
  MappingRoute route = StreamOnlyRoute{};
  friend bool operator==(const MappingGroupRequest&, const MappingGroupRequest&) = default;
};

// Groups in plan order: displays are requested, brought up and reported in this order.
struct MappingPlan {
  std::vector<MappingGroupRequest> groups;
  friend bool operator==(const MappingPlan&, const MappingPlan&) = default;
};

inline constexpr std::uint32_t k_max_mapping_groups = 16;

// First failure wins; reads no system state.
Status<MappingError> validate_plan(const std::vector<MappingGroupRequest>& groups);

}  // namespace zavo::mapping
