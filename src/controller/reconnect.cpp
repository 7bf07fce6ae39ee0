/*
 * While the attempt is below the limit, turns a failed reconnect start into a new Start command
 * with the same groups and cancel handle, and otherwise reports the failure to the log and the UI.
 */
#include "controller/reconnect.h"

#include "base/text.h"

namespace zavo::controller {
namespace {

using diagnostics::Level;

constexpr std::uint8_t k_last_reconnect_attempt = 2;

}  // namespace

bool controller_reconnect_failed(const FailedReconnect& failed, const ControllerSender& controller,
                                 UiUpdateSink& sink) {
  // False here leaves the UI untouched, while the false at the end comes after the timed-out
  // status was published.
  if (failed.cancel->is_cancelled()) return false;
  const std::uint32_t attempt = failed.attempt;
  // A failed attempt 1 sends attempt 2; a failed attempt 2 is not below the limit and falls
  // through to the report.
  if (failed.attempt < k_last_reconnect_attempt) {
    diagnostics::log_event_fmt(Level::Warn, "controller", "reconnect-retry", failed.session_id,
                               "reconnect attempt ", attempt, " failed; retrying with attempt ",
                               attempt + 1, ": ", failed.failure);
    (void)controller.send(ControllerMessage{ControllerCommand{ControllerCommand::Start{
        failed.groups, failed.cancel,
        StartReason::reconnect(static_cast<std::uint8_t>(failed.attempt + 1))}}});
    return true;
  }
  diagnostics::log_event_fmt(Level::Error, "controller", "reconnect-exhausted", failed.session_id,
                             "automatic reconnect failed after ", attempt,
                             " attempts: ", failed.failure);
  controller_publish_status(sink, ControllerUpdate{reconnect_timed_out_status(
                                      "Automatic reconnect failed after " + to_decimal(attempt) +
                                      " attempts: " + failed.failure)});
  return false;
}

}  // namespace zavo::controller
