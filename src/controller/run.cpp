/*
 * Builds the reporter that receives a session's events, ends the installed run and words a plan
 * group for the log. The reporter logs first and then sends to the controller, with the generation
 * fixed when the reporter was made. A stop runs in a set order: the worker gets its StopAll, the
 * run leaves the caller's optional, and then the session is stopped.
 */
#include "controller/run.h"

#include "base/text.h"
#include "display/display_info.h"
#include "mapping/stop.h"

namespace zavo::controller {

using diagnostics::Level;

mapping::SessionReporter report_session_event(ControllerSender controller,
                                              diagnostics::MappingSessionId session_id,
                                              std::uint64_t generation) {
  // The closure owns its copies of the sender, session id and generation, so it stays usable after
  // this call returns and keeps its generation when a later run begins.
  return mapping::SessionReporter([controller = std::move(controller), session_id,
                                   generation](const mapping::SessionEvent& event) {
    if (const auto* progress = std::get_if<mapping::TopologyProgress>(&event)) {
      diagnostics::log_event(Level::Debug, "mapping", "topology", session_id, progress->text);
      return;
    }
    if (const auto* renderer = std::get_if<mapping::RendererSessionEvent>(&event)) {
      // A lost topology is logged as a warning and a renderer error as an error; other renderer
      // events reach the controller unlogged.
      if (std::holds_alternative<renderer::RendererTopologyLost>(renderer->event)) {
        diagnostics::log_event_fmt(Level::Warn, "renderer", "topology-lost", session_id, "group ",
                                   renderer->group_id, ": desktop duplication topology was lost");
      } else if (const auto* error = std::get_if<renderer::RendererError>(&renderer->event)) {
        diagnostics::log_event_fmt(Level::Error, "renderer", "renderer", session_id, "group ",
                                   renderer->group_id, ": ", error->message);
      }
    }
    (void)controller.send(ControllerMessage{ControllerMessage::SessionEvent{event, generation}});
  });
}

std::variant<NoActiveRun, StoppedRun> stop_active_run(std::optional<ActiveRun>& run,
                                                      const Sender<SunshineRequest>& sunshine) {
  (void)sunshine.send(SunshineRequest{SunshineRequest::StopAll{}});
  if (!run) return NoActiveRun{};
  ActiveRun stopping = std::move(*run);
  // Moving from the content leaves the optional engaged. Without the reset `run` would still count
  // as present, and a second stop would work on the moved-from session.
  run.reset();
  auto stopped = mapping::stop_mapping(stopping.session);
  StoppedRun result{stopping.session_id, std::move(stopping.failure)};
  if (!stopped) {
    result.error = result.error ? mapping::append_incomplete_rollback(std::move(*result.error),
                                                                      stopped.error())
                                : std::move(stopped.error());
  }
  return result;
}

std::string describe_plan_group(const mapping::MappingGroupRequest& group) {
  const std::string* target = mapping::mirror_target(group.route);
  return "group " + to_decimal(group.id) +
         " route=" + (target ? "mirror target=" + *target : std::string("stream_only")) +
         " native=" + to_decimal(group.mode.width) + "x" + to_decimal(group.mode.height) + "@" +
         to_decimal(group.mode.refresh_numerator) + "/" +
         to_decimal(group.mode.refresh_denominator) +
         " orientation=" + display::rotation_debug_name(group.rotation) + " topology_rotation=Deg0";
}

}  // namespace zavo::controller
