/*
 * Turns controller outcomes into the values the UI shows. Builders for an ended or absent run and
 * for work under way go through two local helpers; the running, recovering and degraded states set
 * their flags directly, because they are active without being busy. The builders keep no state and
 * send nothing: a finished update reaches the UI when it is passed to the sink.
 */
#include "controller/status.h"

#include <algorithm>

#include "base/text.h"

namespace zavo::controller {
namespace {

// Keeps the published rate to three digits: 1200 goes out as 999, while 60 passes unchanged.
inline constexpr std::uint32_t k_max_frames_per_second = 999;
// Printed as the total in reconnecting_status, which words the attempt it is given without
// comparing the two.
inline constexpr std::uint8_t k_reconnect_attempts = 2;

// The two literal flags are running and busy, in the field order of ControllerStatus. A diagnostic
// does not raise needs_attention by itself; the caller has to ask for it.
ControllerStatus stopped(std::string detail, std::string diagnostic = {},
                         bool needs_attention = false) {
  return ControllerStatus{Headline::Stopped, std::move(detail), std::move(diagnostic), false, false,
                          needs_attention};
}

// `running` is separate from busy: a start reports no active run yet, while stopping_status passes
// true to show a run still being taken down.
ControllerStatus busy(Headline headline, std::string detail, bool running = false) {
  return ControllerStatus{headline, std::move(detail), {}, running, true, false};
}

}  // namespace

std::string_view headline_text(Headline headline) {
  switch (headline) {
    case Headline::Stopped:
      return "Stopped";
    case Headline::Starting:
      return "Starting";
    case Headline::Stopping:
      return "Stopping";
    case Headline::Running:
      return "Running";
    case Headline::Reconnecting:
      return "Reconnecting";
    case Headline::Degraded:
      return "Degraded";
  }
  // The switch has no default, so a compiler that checks enum switches can point out a missing
  // headline. This return serves a value outside the enumerators.
  return "Stopped";
}

void controller_publish_status(UiUpdateSink& sink, ControllerUpdate update) {
  sink.publish(std::move(update));
}

ControllerUpdate renderer_rate_update(std::uint32_t group_id, std::uint32_t frames_per_second) {
  return ControllerUpdate{ControllerUpdate::RendererRate{
      group_id, std::min(frames_per_second, k_max_frames_per_second)}};
}

ControllerUpdate sunshine_started_update(ControllerMessage::SunshineStarted report) {
  return ControllerUpdate{ControllerUpdate::SunshineStarted{
      std::move(report.display_id), std::move(report.error), report.deployed_port, report.group_id,
      report.requested_port}};
}

ControllerUpdate stopped_attention_status(std::string_view detail, std::string diagnostic) {
  return ControllerUpdate{stopped(std::string(detail), std::move(diagnostic), true)};
}

ControllerStatus monitor_unavailable_status(std::string diagnostic) {
  return stopped("Desktop monitor unavailable", std::move(diagnostic));
}

ControllerStatus monitor_refused_start_status(std::string diagnostic) {
  return stopped("Desktop monitor unavailable; restart ZAVO", std::move(diagnostic));
}

ControllerStatus ports_unavailable_status(std::string diagnostic) {
  return stopped("Couldn\u2019t reserve streaming ports", std::move(diagnostic));
}

ControllerStatus manual_restart_failed_status(std::string diagnostic) {
  return stopped("Manual restart failed", std::move(diagnostic), true);
}

ControllerStatus starting_status() {
  return busy(Headline::Starting, "Creating virtual display\u2026");
}

ControllerStatus restarting_status() {
  return busy(Headline::Starting, "Restarting mapping\u2026");
}

ControllerStatus reconnecting_status(std::uint8_t attempt) {
  return busy(Headline::Reconnecting, "Reconnect attempt " + to_decimal(std::uint32_t{attempt}) +
                                          " of " + to_decimal(std::uint32_t{k_reconnect_attempts}));
}

ControllerStatus running_status() {
  return ControllerStatus{Headline::Running, "Mapping is active", {}, true, false, false};
}

ControllerStatus start_failed_status(std::string diagnostic) {
  return stopped("Couldn\u2019t start mapping", std::move(diagnostic));
}

ControllerStatus idle_status() {
  return stopped("Choose a display to start");
}

ControllerStatus stopping_status() {
  return busy(Headline::Stopping, "Restoring windows and display topology\u2026", true);
}

ControllerStatus cleanup_failed_status(std::string diagnostic) {
  return stopped("Cleanup completed with errors", std::move(diagnostic));
}

ControllerStatus output_stopped_status(std::size_t position, std::string renderer_error,
                                       std::optional<std::string> stop_error) {
  // With "device lost" and the stop error "access denied" the diagnostic reads "device lost;
  // cleanup also failed: access denied".
  if (stop_error) renderer_error += "; cleanup also failed: " + *stop_error;
  return stopped("Output " + to_decimal(std::uint64_t{position}) + " stopped unexpectedly",
                 std::move(renderer_error));
}

ControllerStatus reconnect_timed_out_status(std::string diagnostic) {
  return stopped("Automatic reconnect timed out", std::move(diagnostic), true);
}

// Shares the Reconnecting headline with reconnecting_status but has the opposite flags: here the
// run is active and not busy, there it is busy without an active run.
ControllerStatus recovering_status(bool capture_allowed) {
  return ControllerStatus{Headline::Reconnecting,
                          capture_allowed ? "Restoring capture\u2026" : "Waiting for desktop\u2026",
                          {},
                          true,
                          false,
                          false};
}

ControllerStatus degraded_status(std::size_t position, std::string diagnostic) {
  return ControllerStatus{Headline::Degraded,
                          "Output " + to_decimal(std::uint64_t{position}) + " needs attention",
                          std::move(diagnostic),
                          true,
                          false,
                          false};
}

ControllerStatus discovery_failed_status(std::string diagnostic) {
  return stopped("Display discovery failed", std::move(diagnostic));
}

}  // namespace zavo::controller
