/*
 * Reads the simulated machine's displays, kernel object names and foreign windows into one
 * comparable value, and writes that value as text for a failed comparison. The displays and the
 * window manager are reached through attach calls on the same machine, so a snapshot shows its
 * state at the moment of the call. A separate helper arms two fault points so that later display
 * changes fail.
 */
#include "support/sim/machine_snapshot.h"

#include "base/text.h"

namespace zavo::platform::sim {

MachineSnapshot take_snapshot(Machine& machine) {
  DisplayModel& displays = attach_displays(machine);
  MachineSnapshot snapshot;
  const std::uint64_t poll = displays.polls();
  for (const SimOutput& o : displays.outputs()) {
    // An output is listed from its first poll up to, but not including, its last: visible from 3
    // and gone from 5 means polls 3 and 4.
    if (poll < o.visible_from_poll || (o.gone_from_poll && poll >= *o.gone_from_poll)) continue;
    // A physical output gets connector 0 whatever the model holds, so that number cannot make two
    // snapshots differ. The primary role is derived from the position.
    snapshot.outputs.push_back({o.monitor_path, o.gdi_name, o.is_virtual,
                                o.is_virtual ? o.virtual_connector : 0, o.position, o.pels_width,
                                o.pels_height, o.orientation, o.refresh,
                                o.position == Point32{0, 0}});
  }
  snapshot.device = displays.device_exists();
  snapshot.named_objects = machine.kernel().names();
  snapshot.windows = attach_window_manager(machine).foreign_windows();
  return snapshot;
}

std::string MachineSnapshot::describe() const {
  std::string text;
  for (const auto& o : outputs) {
    text += (o.is_virtual ? "virtual " + to_decimal(o.connector) : std::string("physical")) + " " +
            o.gdi_name + " at (" + to_decimal(o.position.x) + ", " + to_decimal(o.position.y) +
            ") " + to_decimal(o.width) + "x" + to_decimal(o.height) +
            " orientation=" + to_decimal(o.orientation) +
            " refresh=" + to_decimal(o.refresh.numerator) + "/" +
            to_decimal(o.refresh.denominator) + (o.primary ? " primary" : "") + "\n";
  }
  text += std::string("device=") + (device ? "yes" : "no") + "\n";
  for (const auto& name : named_objects) text += "object " + name + "\n";
  auto rect = [](const ScreenRect& r) {
    return "(" + to_decimal(r.left) + ", " + to_decimal(r.top) + ", " + to_decimal(r.right) + ", " +
           to_decimal(r.bottom) + ")";
  };
  for (const auto& w : windows) {
    text += "window " + hex_lower(w.handle) + " pid " + to_decimal(w.window.process_id) +
            " outer " + rect(w.outer) + " normal " + rect(w.window.normal) +
            (w.window.maximized ? " zoomed" : "") + (w.window.minimized ? " iconic" : "") +
            (w.move_pending ? " moving" : "") + "\n";
  }
  return text;
}

void fail_display_changes(Machine& machine, std::int32_t status) {
  // The cast keeps the bits, so a status of -1 is injected as 0xFFFFFFFF.
  const auto code = static_cast<std::uint32_t>(status);
  machine.faults().fail_from(platform::sim::k_display_config_set, 1, code);
  machine.faults().fail_from(platform::sim::k_display_config_change_settings, 1, code);
}

}  // namespace zavo::platform::sim
