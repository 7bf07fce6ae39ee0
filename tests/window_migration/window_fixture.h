#pragma once
// A simulated machine with two 1920x1080 monitors side by side, the primary at the origin with
// a 40-pixel taskbar along its top edge (so its workspace and screen coordinates differ), and
// one window of another process on the primary: restored at (100, 140)-(900, 740) on screen.
#include <chrono>
#include <string>

#include "platform/clock.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_window_manager.h"
#include "window_migration/migrated_window.h"

namespace zavo::window_migration::testing {

inline constexpr const char* k_primary_id = "\\\\?\\DISPLAY#SIM0001#1";
inline constexpr const char* k_second_id = "\\\\?\\DISPLAY#SIM0002#2";

class WindowFixture {
 public:
  WindowFixture() {
    auto& displays = platform::sim::attach_displays(machine);
    displays.add_physical({.name = "Primary", .device_path = k_primary_id, .x = 0, .y = 0});
    displays.add_physical({.name = "Second", .device_path = k_second_id, .x = 1920, .y = 0});
    sim().set_work_area_insets(k_primary_id, {0, 40, 0, 0});
    described.normal = {100, 140, 900, 740};
    window = record_of(sim().add_foreign_window(described));
  }

  platform::sim::SimWindowManager& sim() { return platform::sim::attach_window_manager(machine); }
  platform::Platform& platform() { return machine.platform(); }
  platform::Duration elapsed() { return machine.platform().clock->now() - start; }
  std::uint64_t calls(platform::sim::FaultOperation operation) {
    return machine.faults().calls(operation);
  }

  // The record a migration would have taken of the window as it stands.
  MigratedWindow record_of(platform::WindowHandle handle) {
    MigratedWindow taken;
    taken.class_name = "SimDocument";
    taken.hwnd = handle;
    taken.process_id = described.process_id;
    taken.thread_id = described.thread_id;
    taken.saved_outer = described.normal;
    taken.saved_placement.length = 44;
    taken.saved_placement.normal_position = {100, 100, 900, 700};
    start = machine.platform().clock->now();
    return taken;
  }

  platform::sim::Machine machine;
  platform::sim::SimForeignWindow described;
  MigratedWindow window;
  platform::Instant start{};
};

}  // namespace zavo::window_migration::testing
