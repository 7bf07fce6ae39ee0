/*
 * Starts a mapping session in two phases, divided by the creation of the software device. Before
 * that a failure simply returns, since dropping the locals is enough. Afterwards a MappingSession
 * owns the device and the gate, and a failure goes through rollback_start, which stops the partial
 * session and keeps the first error in front. Plan entries, their sources and the session's groups
 * share one index throughout. The cancel flag is read between steps, and the reporter hears that
 * groups are ready once the whole plan is up.
 */
#include "mapping/start.h"

#include <utility>

#include "display/enumerate.h"
#include "display/mode.h"
#include "display/topology.h"
#include "mapping/bring_up.h"
#include "mapping/session_gate.h"
#include "mapping/sinks.h"
#include "mapping/stop.h"
#include "virtual_display/virtual_display_device.h"

namespace zavo::mapping {
namespace {

using display::DisplayInfo;

// Looks up the group's mirror target and stamps the group id on a failure, which find_group_target
// leaves unset. The route must have a mirror target: the pointer is dereferenced unchecked, so
// callers skip groups where mirror_target gives null.
Result<DisplayInfo, MappingError> group_target(const std::vector<DisplayInfo>& displays,
                                               const MappingGroupRequest& group) {
  auto found = find_group_target(displays, *mirror_target(group.route));
  if (!found) found.error().group_id = group.id;
  return found;
}

// Fills in what is known before windows move or a renderer starts; migration and renderer stay
// empty until their own steps. A group without a mirror target keeps the default ready.target.
RunningGroup make_running_group(const MappingGroupRequest& group, const DisplayInfo& source,
                                const SessionReporter& reporter) {
  RunningGroup running;
  running.ready.source = source.id;
  running.ready.device = source.device;
  if (const std::string* target = mirror_target(group.route)) running.ready.target = *target;
  running.ready.sunshine = source.sunshine;
  running.ready.mode = group.mode;
  running.ready.group_id = group.id;
  running.ready.rotation = group.rotation;
  running.route = group.route;
  running.rendering = group.rendering;
  running.sink = new_group_sink_state(group.id, reporter);
  return running;
}

// Everything after the software device exists: the virtual displays, the window migrations and
// the renderers. The session already owns the device and the gate; the caller rolls back
// whatever fails here.
Status<MappingError> bring_session_up(const SessionServices& services,
                                      const std::vector<MappingGroupRequest>& plan,
                                      const SessionReporter& reporter,
                                      const virtual_display::StartupCancel& cancel,
                                      MappingSession& session) {
  platform::Platform& platform = *services.platform;
  if (cancel.is_cancelled()) return fail(cancelled_error());
  // The result is read by plan index below, so entry i must be the source made for plan[i].
  auto sources = apply_topology(platform, plan, reporter, cancel);
  if (!sources) return fail(std::move(sources.error()));
  // All groups enter the session before the first migration, so a failure at group 1 of 3 still
  // leaves three entries, and session.groups[i] matches plan[i] in both loops below.
  for (std::size_t i = 0; i < plan.size(); ++i) {
    session.groups.push_back(make_running_group(plan[i], (*sources)[i], reporter));
  }

  // The targets are looked up again: the bring-up may have moved the physical displays.
  auto displays = display::enumerate_displays(platform, true);
  if (!displays) return fail(mapping_error(k_stage_topology, displays.error()));

  // Windows of all mirrored groups are moved before the first renderer starts.
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (cancel.is_cancelled()) return fail(cancelled_error());
    if (mirror_target(plan[i].route) == nullptr) continue;
    auto target = group_target(*displays, plan[i]);
    if (!target) return fail(std::move(target.error()));
    auto migration = services.windows->begin(*target, (*sources)[i]);
    if (!migration) {
      // Windows its rollback left away get their final pass from the session's rollback.
      session.groups[i].migration = std::move(migration.error().unrestored);
      // A cancellation that arrived meanwhile takes precedence over the window error, but the
      // unrestored windows are already stored for the rollback by then.
      if (cancel.is_cancelled()) return fail(cancelled_error());
      return fail(
          group_mapping_error(plan[i].id, k_stage_windows, std::move(migration.error().message)));
    }
    // Stored before the flag is checked: returning first would drop the migration here, and the
    // rollback could no longer restore this group's windows.
    session.groups[i].migration = std::move(*migration);
    if (cancel.is_cancelled()) return fail(cancelled_error());
  }

  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (cancel.is_cancelled()) return fail(cancelled_error());
    if (mirror_target(plan[i].route) == nullptr) continue;
    auto target = group_target(*displays, plan[i]);
    if (!target) return fail(std::move(target.error()));
    RunningGroup& group = session.groups[i];
    // Renderer errors go to the group's own sink, whose state was made in make_running_group. The
    // flag is passed along because the start itself can end as cancelled.
    auto started = services.renderers->start_for_session(
        *target, (*sources)[i], make_renderer_error_sink(group.sink), group.rendering, cancel);
    if (!started) {
      const renderer::RendererStartError& error = started.error();
      // A cancelled start is reported as a cancellation, not as a first-frame failure. If the
      // renderer could not clean up after itself, that text is appended so it isn't lost.
      if (error.kind == renderer::RendererStartError::Kind::Cancelled) {
        if (error.cleanup_failure) {
          return fail(append_incomplete_cleanup(
              cancelled_error(), "renderer startup cleanup: " + *error.cleanup_failure));
        }
        return fail(cancelled_error());
      }
      return fail(group_mapping_error(plan[i].id, k_stage_first_frame, error.message));
    }
    // The session takes the renderer before forwarding begins and before the last check, so a
    // cancellation at this point still has it stopped by the rollback.
    group.renderer = std::move(*started);
    begin_forwarding(*group.sink);
    if (cancel.is_cancelled()) return fail(cancelled_error());
  }
  return {};
}

Result<MappingSession, MappingError> start_holding(const SessionServices& services,
                                                   std::vector<MappingGroupRequest> plan,
                                                   const SessionReporter& reporter,
                                                   const virtual_display::StartupCancel& cancel) {
  platform::Platform& platform = *services.platform;
  // The plan is checked before the displays are read, so an invalid one costs no enumeration.
  if (auto valid = validate_plan(plan); !valid) return fail(std::move(valid.error()));
  if (cancel.is_cancelled()) return fail(cancelled_error());
  auto displays = display::enumerate_displays(platform, true);
  if (!displays) return fail(mapping_error(k_stage_target, displays.error()));
  if (cancel.is_cancelled()) return fail(cancelled_error());

  // Every target must exist before anything on the machine changes.
  for (const auto& group : plan) {
    if (mirror_target(group.route) == nullptr) continue;
    if (auto target = group_target(*displays, group); !target) {
      return fail(std::move(target.error()));
    }
  }

  // The layout that stop_mapping puts back later. Virtual displays are left out: with two physical
  // displays and one virtual one listed, the snapshot holds two entries. It has to be taken before
  // bring_session_up changes the topology.
  display::TopologySnapshot topology;
  for (const auto& d : *displays) {
    if (!d.is_virtual) topology.push_back(d);
  }
  display::log_topology(platform, "saved-at-start", topology);

  // The group id doubles as the connector number of its virtual display. The session keeps the
  // connectors so that stopping can tell its own virtual displays from others; the requests are
  // for the gate.
  std::vector<std::uint32_t> connectors;
  std::vector<VirtualDisplayRequest> requests;
  for (const auto& group : plan) {
    connectors.push_back(group.id);
    requests.push_back({group.mode, group.id});
  }
  if (cancel.is_cancelled()) return fail(cancelled_error());

  // Taken before the device is created, so the gate is already held when the machine starts to
  // change.
  auto gate = acquire_session_gate(platform, requests);
  if (!gate) return fail(MappingError{k_stage_session_gate, std::nullopt, std::move(gate.error())});
  // Closing the gate (dropping it) on the way out of the next two steps releases it.
  if (cancel.is_cancelled()) return fail(cancelled_error());
  auto device = virtual_display::create_virtual_display(platform, cancel);
  if (!device) {
    // Both conditions are needed. A cancelled code without the flag, or another failure while the
    // flag happens to be set, is reported as the device error it is.
    if (cancel.is_cancelled() && device.error().code() == virtual_display::k_hresult_cancelled) {
      return fail(cancelled_error());
    }
    return fail(device_mapping_error(device.error()));
  }

  // From here on the session owns what has to be undone. The platform pointer must be set, because
  // stop_mapping skips the display steps without it, and the saved topology must be in place
  // before bring_session_up can fail.
  MappingSession session;
  session.platform = &platform;
  session.device.emplace(std::move(*device));
  session.gate = std::move(*gate);
  session.connectors = std::move(connectors);
  session.topology = std::move(topology);

  // The partial session is moved into the rollback, which finishes before the caller sees the
  // error.
  if (auto up = bring_session_up(services, plan, reporter, cancel, session); !up) {
    return fail(rollback_start(std::move(session), std::move(up.error())));
  }
  // Sent in plan order after the last group is up, so a start that fails at group 2 never
  // announces group 1 as ready.
  for (const auto& group : session.groups) reporter(group.ready);
  return session;
}

}  // namespace

Result<MappingSession, MappingError> start_mapping(const SessionServices& services,
                                                   std::vector<MappingGroupRequest> plan,
                                                   SessionReporter reporter,
                                                   const virtual_display::StartupCancel& cancel) {
  // The reference is ours until we return, whichever way.
  const SessionReporter held = std::move(reporter);
  // The reporter is passed on by reference, so `held` has to outlive this call.
  return start_holding(services, std::move(plan), held, cancel);
}

Result<MappingSession, MappingError> start_mapping_uncancellable(
    const SessionServices& services, std::vector<MappingGroupRequest> plan,
    SessionReporter reporter) {
  // Nothing else can reach this local flag, so the cancellation checks along the way don't fire.
  const virtual_display::StartupCancel never;
  return start_mapping(services, std::move(plan), std::move(reporter), never);
}

// Carries no group id because it knows just the target name; group_target adds the id where there
// is a group.
Result<DisplayInfo, MappingError> find_group_target(const std::vector<DisplayInfo>& displays,
                                                    std::string_view target) {
  auto found = display::find_physical_output(displays, target);
  if (!found) return fail(mapping_error(k_stage_target, found.error()));
  return std::move(*found);
}

// Takes the session by value, so the caller gives it up. The error that broke the start stays the
// main one, and a failed stop is added to it rather than replacing it.
MappingError rollback_start(MappingSession session, MappingError error) {
  if (auto stopped = stop_mapping(session); !stopped) {
    error = append_incomplete_rollback(std::move(error), stopped.error());
  }
  return error;
}

}  // namespace zavo::mapping
