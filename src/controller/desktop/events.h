#pragma once
// The desktop monitor's own bookkeeping, apart from its thread and windows: the state it keeps,
// what its window procedure makes of each message, and how one event moves the state.
#include <cstdint>
#include <optional>
#include <string_view>

#include "controller/messages.h"

namespace zavo::controller {

// The monitor thread's record of the session; only that thread touches it.
struct DesktopMonitorState {
  std::optional<std::uint32_t> last_switch_time;  // event time of the last desktop switch
  std::uint64_t revision = 0;
  bool session_inactive = false;  // locked, disconnected or logged off
  bool suspended = false;
  bool input_desktop = false;  // the last probe's answer
  bool capture_allowed() const { return !session_inactive && !suspended && input_desktop; }
};

// An event waiting in the monitor thread's queue.
struct QueuedDesktopEvent {
  DesktopEventKind kind = DesktopEventKind::Rechecked;
  std::uint32_t data = 0;  // a switch's event time
};

// "Locked", "Unlocked", … as the log writes them.
std::string_view desktop_event_name(DesktopEventKind kind);

// The recheck timer's id on the monitor window, its period and how many ticks one arming buys.
inline constexpr std::uintptr_t k_desktop_recheck_timer = 1;
inline constexpr std::uint32_t k_desktop_recheck_ms = 500;
inline constexpr std::uint32_t k_desktop_recheck_ticks = 10;

// What the monitor window does with a message: the event it queues, if any, and the value it
// returns; no value means default processing.
struct DesktopMessageAnswer {
  std::optional<DesktopEventKind> queued;
  std::optional<std::intptr_t> result;
  friend bool operator==(const DesktopMessageAnswer&, const DesktopMessageAnswer&) = default;
};
DesktopMessageAnswer desktop_message_answer(std::uint32_t message, std::uintptr_t wparam);

// Whether handling `kind` asks the desktop; a lock or a suspension counts as a failed probe.
bool desktop_event_probes(DesktopEventKind kind);

// What one event did to the state.
struct DesktopStep {
  bool revision_grew = false;
  bool capture_changed = false;
  bool arm = false;  // the recheck timer is to be armed (where the state still wants it)
};
// Applies one event (a recheck's tick already taken) with the probe's answer.
DesktopStep apply_desktop_event(DesktopMonitorState& state, const QueuedDesktopEvent& event,
                                bool input_desktop);

}  // namespace zavo::controller
