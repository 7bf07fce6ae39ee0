/*
 * Controls what happens to a renderer's events over its life and takes a renderer out of its
 * group. A new state buffers events; switching to forwarding delivers the backlog and then passes
 * events straight to the reporter; stopping the group's renderer closes the state, and later
 * events are dropped. The mode's lock guards every one of these steps, since events may arrive
 * while the mode is being changed.
 */
#include "mapping/sinks.h"

#include <algorithm>
#include <utility>

namespace zavo::mapping {

std::shared_ptr<GroupSinkState> new_group_sink_state(std::uint32_t group_id,
                                                     SessionReporter reporter) {
  return std::make_shared<GroupSinkState>(std::move(reporter), group_id);
}

void report_renderer_error(GroupSinkState& state, const renderer::RendererEvent& event) {
  // A holder that failed left the mode as it was; reporting goes on with it.
  auto mode = state.mode.lock();
  if (auto* buffering = std::get_if<SinkBuffering>(&*mode)) {
    buffering->events.push_back(event);
  } else if (std::holds_alternative<SinkForwarding>(*mode)) {
    state.reporter(RendererSessionEvent{event, state.renderer_token, state.group_id});
  }
}

void begin_forwarding(GroupSinkState& state) {
  auto mode = state.mode.lock();
  std::vector<renderer::RendererEvent> buffered;
  // The backlog is moved out first because assigning the new mode destroys the buffer.
  if (auto* buffering = std::get_if<SinkBuffering>(&*mode)) buffered = std::move(buffering->events);
  *mode = SinkForwarding{};
  // The lock is still held here, so an event reported meanwhile waits and arrives after the
  // backlog.
  for (auto& event : buffered) {
    state.reporter(RendererSessionEvent{std::move(event), state.renderer_token, state.group_id});
  }
}

renderer::RendererErrorSink make_renderer_error_sink(std::shared_ptr<GroupSinkState> state) {
  // The sink shares ownership of the state, so the state stays alive as long as the renderer can
  // report, even if the group has let go of it.
  return [state = std::move(state)](const renderer::RendererEvent& event) {
    report_renderer_error(*state, event);
  };
}

const RunningGroup* find_running_group(const std::vector<RunningGroup>& groups,
                                       std::uint32_t group_id) {
  auto found = std::find_if(groups.begin(), groups.end(), [group_id](const RunningGroup& group) {
    return group.ready.group_id == group_id;
  });
  return found == groups.end() ? nullptr : &*found;
}

RunningGroup* find_running_group(std::vector<RunningGroup>& groups, std::uint32_t group_id) {
  // The cast only removes the const added for the lookup; the caller's vector is mutable.
  return const_cast<RunningGroup*>(
      find_running_group(static_cast<const std::vector<RunningGroup>&>(groups), group_id));
}

Status<MappingError> stop_group_renderer(std::vector<RunningGroup>& groups,
                                         std::uint32_t group_id) {
  RunningGroup* group = find_running_group(groups, group_id);
  if (group == nullptr) {
    return fail(
        group_mapping_error(group_id, k_stage_recovery, "mapping group is no longer active"));
  }
  // Closed before the stop, so events raised by stopping are dropped. The lock ends with this
  // block, which lets a report made during stop() take it.
  if (group->sink) {
    auto mode = group->sink->mode.lock();
    *mode = SinkClosed{};
  }
  // Emptied before stopping, so a failed stop leaves no handle behind and a second call finds
  // nothing to stop and succeeds.
  auto renderer = std::exchange(group->renderer, nullptr);
  if (renderer) {
    auto stopped = renderer->stop();
    if (!stopped)
      return fail(group_mapping_error(group_id, k_stage_renderer_stop, stopped.error()));
  }
  return {};
}

MappingError recovery_renderer_error(std::uint32_t group_id,
                                     const renderer::RendererStartError& error) {
  using Kind = renderer::RendererStartError::Kind;
  switch (error.kind) {
    case Kind::Cancelled: {
      auto cancelled =
          group_mapping_error(group_id, k_stage_cancelled, "renderer recovery was cancelled");
      // A cancelled restart that also failed to clean up keeps its cancelled stage and gains the
      // cleanup text.
      if (error.cleanup_failure)
        return append_incomplete_cleanup(cancelled, *error.cleanup_failure);
      return cancelled;
    }
    case Kind::AccessLost: {
      auto lost = group_mapping_error(group_id, k_stage_first_frame, error.message);
      // Lost access shares its stage and message with a plain failure; this flag is what tells the
      // two apart.
      lost.retryable = true;
      return lost;
    }
    case Kind::Failed:
      break;
  }
  return group_mapping_error(group_id, k_stage_first_frame, error.message);
}

}  // namespace zavo::mapping
