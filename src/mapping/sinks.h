#pragma once
// The session side of a group's renderer: the sink that holds a starting renderer's events back,
// passes a started one's on and drops a removed one's; taking a lost renderer out of its group;
// and the error of a failed restart.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/result.h"
#include "mapping/mapping_error.h"
#include "mapping/session.h"
#include "renderer/renderer_host.h"

namespace zavo::mapping {

// A new state in `Buffering` with the next renderer token.
std::shared_ptr<GroupSinkState> new_group_sink_state(std::uint32_t group_id,
                                                     SessionReporter reporter);

// Buffers, forwards (as a renderer event with the state's token and group) or drops the event,
// by the state's mode. The reporter is called with the state's lock held, so the events of one
// state arrive in the order they were reported. Never fails.
void report_renderer_error(GroupSinkState& state, const renderer::RendererEvent& event);

// Delivers the buffered events, oldest first, and forwards every later one.
void begin_forwarding(GroupSinkState& state);

// The sink a renderer started for this state reports through.
renderer::RendererErrorSink make_renderer_error_sink(std::shared_ptr<GroupSinkState> state);

// The running group with this id, or null.
RunningGroup* find_running_group(std::vector<RunningGroup>& groups, std::uint32_t group_id);
const RunningGroup* find_running_group(const std::vector<RunningGroup>& groups,
                                       std::uint32_t group_id);

// Closes the group's sink (dropping what it buffered) and stops its renderer. The renderer is out
// of the group afterwards even when its stop failed.
Status<MappingError> stop_group_renderer(std::vector<RunningGroup>& groups, std::uint32_t group_id);

// The error of a failed renderer restart; `retryable` only when it lost desktop access.
MappingError recovery_renderer_error(std::uint32_t group_id,
                                     const renderer::RendererStartError& error);

}  // namespace zavo::mapping
