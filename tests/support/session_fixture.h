#pragma once
// A sim machine with two physical displays, the driver stand-in reading the session gate, and
// scripted renderers and migrations: what a session start or stop runs against in a test.
#include <mutex>
#include <string>
#include <vector>

#include "mapping/start.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/session_gate_driver.h"
#include "support/session_fakes.h"
#include "support/sim/machine_snapshot.h"
#include "window_migration/migration_start.h"
#include "window_migration/window_scanner.h"

namespace zavo::mapping::fakes {

namespace sim = platform::sim;

inline MappingGroupRequest stream_group(std::uint32_t id, VirtualMode mode = {1920, 1080, 60, 1}) {
  MappingGroupRequest group;
  group.id = id;
  group.mode = mode;
  group.route = StreamOnlyRoute{};
  return group;
}

inline MappingGroupRequest mirror_group(std::uint32_t id, std::string target,
                                        VirtualMode mode = {1920, 1080, 60, 1}) {
  MappingGroupRequest group = stream_group(id, mode);
  group.route = MirrorRoute{std::move(target)};
  return group;
}

class SessionBench {
 public:
  SessionBench() {
    displays.load_default();
    sim::drive_displays_from_session_gate(displays, *machine.platform().kernel);
  }

  // The display id of physical display `index`.
  std::string target(std::size_t index) { return displays.output(index).monitor_path; }

  Result<MappingSession, MappingError> start(std::vector<MappingGroupRequest> plan) {
    return start_mapping(services, std::move(plan), reporter, cancel);
  }

  std::vector<SessionEvent> events() {
    std::lock_guard<std::mutex> held(events_mutex);
    return received;
  }
  bool gate_exists() { return machine.kernel().exists(k_session_gate_name); }
  // The sim machine's own windows are migrated in place of the scripted ones.
  void use_desktop_windows() { services.windows = &desktop_windows; }
  // The same, with scanners that follow the windows turning up during the mapping.
  void use_scanned_desktop_windows() { services.windows = &scanned_desktop_windows; }

  sim::Machine machine;
  sim::DisplayModel& displays = sim::attach_displays(machine);
  Journal journal;
  FakeRendererHost renderers{journal, machine.clock()};
  FakeWindowMigration windows{journal};
  window_migration::DesktopWindowMigration desktop_windows{machine.platform(),
                                                           window_migration::idle_window_scanner()};
  window_migration::DesktopWindowMigration scanned_desktop_windows{
      machine.platform(), window_migration::desktop_window_scanner()};
  SessionServices services{&machine.platform(), &renderers, &windows};
  virtual_display::StartupCancel cancel;
  std::mutex events_mutex;
  std::vector<SessionEvent> received;
  SessionReporter reporter{[this](const SessionEvent& event) {
    std::lock_guard<std::mutex> held(events_mutex);
    received.push_back(event);
  }};
};

}  // namespace zavo::mapping::fakes
