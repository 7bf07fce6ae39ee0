/*
 * Takes a session apart and makes sure that happens even when its owner merely drops it.
 * stop_mapping works through the groups in reverse plan order, one kind of step at a time across
 * all groups, and collects failures as text instead of returning early. Windows get two passes:
 * one while the virtual displays still exist and one after the saved topology is back. The
 * destructor and move assignment reach the same function through stop_on_release, which logs the
 * error.
 */
#include "mapping/stop.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/text.h"
#include "diagnostics/log.h"
#include "display/enumerate.h"
#include "display/mode.h"
#include "display/topology.h"
#include "mapping/bring_up.h"
#include "platform/clock.h"
#include "renderer/renderer_host.h"
#include "window_migration/window_migration.h"

namespace zavo::mapping {
namespace {

using namespace std::chrono_literals;

constexpr platform::Duration k_removal_poll = 100ms;
// Used after the wait for removal and again after a successful topology restore, so such a stop
// sleeps at least 1.5 seconds.
constexpr platform::Duration k_settle_pause = 750ms;

// For example, id 2, step "renderer-stop" and text "timeout" give "group 2 renderer-stop:
// timeout".
std::string group_entry(std::uint32_t id, std::string_view step, std::string_view text) {
  return "group " + to_decimal(id) + " " + std::string(step) + ": " + std::string(text);
}

// Polls until no virtual display of the session's connectors is listed, or the deadline.
void wait_for_removal(platform::Platform& platform, const MappingSession& session,
                      std::vector<std::string>& entries) {
  platform::Clock& clock = *platform.clock;
  // The time allowed is derived from the number of connectors the session holds.
  const platform::Instant deadline = clock.now() + topology_deadline(session.connectors.size());
  for (;;) {
    auto displays = display::enumerate_displays(platform, false);
    // A failed reading ends the wait instead of being retried; the stop goes on with the failure
    // noted.
    if (!displays) {
      entries.push_back("remove: " + displays.error().message());
      return;
    }
    // Both tests matter: a virtual display on another connector doesn't hold up the stop, nor does
    // a physical one whose connector number happens to match.
    const bool present = std::any_of(displays->begin(), displays->end(), [&](const auto& d) {
      return d.is_virtual && std::find(session.connectors.begin(), session.connectors.end(),
                                       d.connector) != session.connectors.end();
    });
    // Tested before the deadline, so displays that are gone in the last reading count as removed
    // even if time has run out.
    if (!present) return;
    if (clock.now() >= deadline) {
      entries.push_back("remove: virtual sources stayed active after the device handle closed");
      return;
    }
    clock.sleep(k_removal_poll);
  }
}

}  // namespace

Status<MappingError> stop_mapping(MappingSession& session) {
  if (session.already_stopped()) return {};
  auto& groups = session.groups;
  std::vector<std::string> entries;

  // Every renderer starts shutting down before the first one is waited for.
  for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
    if (group->renderer) group->renderer->signal_stop();
  }
  for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
    // Takes the renderer out of the group first, so the group is left empty whether or not the
    // stop succeeds, and the renderer is destroyed at the end of this round.
    auto renderer = std::exchange(group->renderer, nullptr);
    if (!renderer) continue;
    if (auto stopped = renderer->stop(); !stopped) {
      entries.push_back(group_entry(group->ready.group_id, "renderer-stop", stopped.error()));
    }
  }

  // All window scanners are finished before the first window is put back.
  for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
    if (group->migration) group->migration->finish_window_scanner();
  }
  // A failed first pass only counts when the final pass of the same group fails too.
  std::vector<std::pair<std::uint32_t, std::string>> restore_failures;
  for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
    if (!group->migration) continue;
    if (auto restored = group->migration->restore_windows(); !restored) {
      restore_failures.emplace_back(group->ready.group_id, restored.error());
    }
  }

  // Closing the device is what makes the virtual displays go, so it comes after the first window
  // pass and before the wait for their removal.
  session.device.reset();

  if (session.platform != nullptr) {
    platform::Platform& platform = *session.platform;
    wait_for_removal(platform, session, entries);
    platform.clock->sleep(k_settle_pause);
    // The second pause gives a restored layout time to settle before it is read again; after a
    // failed restore there is no such pause.
    if (auto restored = display::restore_topology(platform, session.topology); !restored) {
      entries.push_back("topology-restore: " + restored.error().message());
    } else {
      platform.clock->sleep(k_settle_pause);
    }

    auto reading = display::enumerate_displays(platform, true);
    // The final pass still runs without a reading; each migration is then given a null target.
    if (!reading) {
      entries.push_back("windows-reconcile topology read: " + reading.error().message());
    }
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
      if (!group->migration) continue;
      std::optional<display::DisplayInfo> target;
      if (const std::string* wanted = mirror_target(group->route); wanted && reading) {
        if (auto found = display::find_physical_output(*reading, *wanted)) target = *found;
      }
      auto reconciled = group->migration->reconcile_windows(target ? &*target : nullptr);
      if (reconciled) continue;
      const std::uint32_t id = group->ready.group_id;
      // If group 3 failed the first pass but reconciles now, nothing is reported. If both fail,
      // its windows-restore entry comes first, followed by windows-reconcile.
      for (const auto& [failed_id, text] : restore_failures) {
        if (failed_id == id) entries.push_back(group_entry(id, "windows-restore", text));
      }
      entries.push_back(group_entry(id, "windows-reconcile", reconciled.error()));
    }
  }

  // Migrations are kept until the final pass is over, and the gate is held until they are gone, so
  // it covers the whole undo.
  for (auto& group : groups) group.migration.reset();
  session.gate.reset();

  if (entries.empty()) return {};
  // No group id is set, as the joined text may concern several groups; group entries name theirs
  // in the text.
  return fail(MappingError{k_stage_stop, std::nullopt, join_with_semicolons(entries)});
}

MappingSession::MappingSession(MappingSession&& other) noexcept
    : platform(other.platform),
      device(std::move(other.device)),
      gate(std::move(other.gate)),
      groups(std::move(other.groups)),
      connectors(std::move(other.connectors)),
      topology(std::move(other.topology)) {
  // A moved-from optional still counts as holding a value, so the source is emptied explicitly.
  // Otherwise its destructor could take it for a live session.
  other.device.reset();
  other.groups.clear();
}

MappingSession& MappingSession::operator=(MappingSession&& other) noexcept {
  if (this == &other) return *this;
  // The old session must be stopped while its own platform, topology and groups are still in
  // place; the assignments below overwrite what the stop needs.
  stop_on_release();
  platform = other.platform;
  device = std::move(other.device);
  gate = std::move(other.gate);
  groups = std::move(other.groups);
  connectors = std::move(other.connectors);
  topology = std::move(other.topology);
  other.device.reset();
  other.groups.clear();
  return *this;
}

// Dropping a live session runs the full stop here, including its waits, so it can block the thread
// for a while.
MappingSession::~MappingSession() {
  stop_on_release();
}

void MappingSession::stop_on_release() noexcept {
  if (already_stopped()) return;
  // Nobody is left to read the error: without this record an unrestored topology would leave
  // no trace.
  if (auto stopped = stop_mapping(*this); !stopped) {
    diagnostics::log_event_string(diagnostics::Level::Error, "mapping", "stop", std::nullopt,
                                  stopped.error().display());
  }
}

}  // namespace zavo::mapping
