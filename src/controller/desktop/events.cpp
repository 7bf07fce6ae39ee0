/*
 * Turns window messages into desktop events and applies those events to the monitor's state.
 * desktop_message_answer maps a message to an optional event and a reply value;
 * apply_desktop_event then updates the state and reports whether the revision grew, whether
 * capture permission changed and whether to arm. Neither calls the system: the caller passes in
 * whether the input desktop is available. The revision only counts up, so an interruption stays
 * visible after capture is allowed again.
 */
#include "controller/desktop/events.h"

#include "platform/session_events.h"

namespace zavo::controller {

std::string_view desktop_event_name(DesktopEventKind kind) {
  switch (kind) {
    case DesktopEventKind::Locked:
      return "Locked";
    case DesktopEventKind::Unlocked:
      return "Unlocked";
    case DesktopEventKind::Suspended:
      return "Suspended";
    case DesktopEventKind::Resumed:
      return "Resumed";
    case DesktopEventKind::Switched:
      return "Switched";
    case DesktopEventKind::Rechecked:
      return "Rechecked";
    case DesktopEventKind::MonitorFailed:
      return "MonitorFailed";
    case DesktopEventKind::DisplaysChanged:
      return "DisplaysChanged";
  }
  return "Unknown";
}

DesktopMessageAnswer desktop_message_answer(std::uint32_t message, std::uintptr_t wparam) {
  using Kind = DesktopEventKind;
  constexpr std::intptr_t k_true = 1;
  switch (message) {
    case platform::k_wm_timer:
      // Other timers of the window raise no event.
      if (wparam == k_desktop_recheck_timer) return {Kind::Rechecked, 0};
      return {};
    case platform::k_wm_powerbroadcast:
      switch (wparam) {
        case platform::k_pbt_apmsuspend:
          return {Kind::Suspended, k_true};
        case platform::k_pbt_apmresumecritical:
        case platform::k_pbt_apmresumesuspend:
        case platform::k_pbt_apmresumeautomatic:
          return {Kind::Resumed, k_true};
      }
      // Other power broadcasts are still answered with TRUE but raise no event.
      return {std::nullopt, k_true};
    case platform::k_wm_wtssession_change:
      switch (wparam) {
        case platform::k_wts_console_connect:
        case platform::k_wts_remote_connect:
        case platform::k_wts_session_logon:
        case platform::k_wts_session_unlock:
        case 15:  // sent as well when the user is back in the session
          return {Kind::Unlocked, 0};
        case platform::k_wts_console_disconnect:
        case platform::k_wts_remote_disconnect:
        case platform::k_wts_session_logoff:
        case platform::k_wts_session_lock:
          return {Kind::Locked, 0};
      }
      return {std::nullopt, 0};
    case platform::k_wm_close:
      // The window lives as long as the monitor; nobody else closes it.
      return {std::nullopt, 0};
    case platform::k_wm_displaychange:
      return {Kind::DisplaysChanged, 0};
  }
  return {};
}

bool desktop_event_probes(DesktopEventKind kind) {
  return kind != DesktopEventKind::Locked && kind != DesktopEventKind::Suspended;
}

DesktopStep apply_desktop_event(DesktopMonitorState& state, const QueuedDesktopEvent& event,
                                bool input_desktop) {
  // These are read before the switch changes the state, since the step below is worked out by
  // comparing before and after.
  const bool was_allowed = state.capture_allowed();
  const bool was_inactive = state.session_inactive;
  const bool was_suspended = state.suspended;
  bool interrupted = false;
  switch (event.kind) {
    case DesktopEventKind::Locked:
      // Locking a session that is already inactive is no new interruption, so repeated notices
      // don't raise the revision on their own.
      interrupted = !state.session_inactive;
      state.session_inactive = true;
      break;
    case DesktopEventKind::Unlocked:
      state.session_inactive = false;
      break;
    case DesktopEventKind::Suspended:
      interrupted = !state.suspended;
      state.suspended = true;
      break;
    case DesktopEventKind::Resumed:
      state.suspended = false;
      break;
    case DesktopEventKind::Switched:
      // Several hooks of one switch report the same time; only a new time is a new switch.
      interrupted = state.last_switch_time != event.data;
      state.last_switch_time = event.data;
      // Reaching the input desktop shows that the session is active, even if no Unlocked event
      // came.
      if (input_desktop) state.session_inactive = false;
      break;
    case DesktopEventKind::Rechecked:
    case DesktopEventKind::MonitorFailed:
    case DesktopEventKind::DisplaysChanged:
      break;
  }
  state.input_desktop = input_desktop;
  DesktopStep step;
  // Capture can also be lost without an interruption, as when a recheck finds the input desktop
  // gone. One event adds at most 1: a switch at a new time with capture allowed before and after
  // takes revision 5 to 6 and leaves capture_changed false.
  step.revision_grew = interrupted || (was_allowed && !state.capture_allowed());
  if (step.revision_grew) ++state.revision;
  step.capture_changed = was_allowed != state.capture_allowed();
  // Unlocked and Resumed arm only if they ended a lock or suspend. When Windows sends two resume
  // messages for one wake-up, the second finds suspended already false and doesn't arm again.
  step.arm = step.revision_grew || (event.kind == DesktopEventKind::Unlocked && was_inactive) ||
             (event.kind == DesktopEventKind::Resumed && was_suspended);
  return step;
}

}  // namespace zavo::controller
