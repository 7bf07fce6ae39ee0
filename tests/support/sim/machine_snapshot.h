#pragma once
// What a test compares before and after an operation that must leave the machine as it found
// it: every listed display with its place, mode, primary role and identity, whether a software
// device exists, the names of the kernel objects that any process holds, and where every window
// of another process is (outer and restored rectangles, zoomed or iconic).
//
//   const auto before = sim::take_snapshot(machine);
//   ... run and undo ...
//   EXPECT_EQ(sim::take_snapshot(machine), before) << sim::take_snapshot(machine).describe();
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display_config.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_window_manager.h"

namespace zavo::platform::sim {

struct OutputState {
  std::string monitor_path;
  std::string gdi_name;
  bool is_virtual = false;
  std::uint32_t connector = 0;  // virtual outputs only
  Point32 position;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t orientation = 0;
  Rational refresh;
  bool primary = false;  // placed at the desktop's origin
  friend bool operator==(const OutputState&, const OutputState&) = default;
};

struct MachineSnapshot {
  std::vector<OutputState> outputs;  // listed at the current poll, in path order
  bool device = false;
  std::vector<std::string> named_objects;
  std::vector<SimForeignState> windows;
  friend bool operator==(const MachineSnapshot&, const MachineSnapshot&) = default;
  // One line per output, then the device, the objects and the windows, for a failed comparison.
  std::string describe() const;
};

MachineSnapshot take_snapshot(Machine& machine);

// Every later change of the display configuration fails with `status` (SetDisplayConfig and
// ChangeDisplaySettingsExW alike), so a topology restore that has something to put back fails.
void fail_display_changes(Machine& machine, std::int32_t status);

}  // namespace zavo::platform::sim
