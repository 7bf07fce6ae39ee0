#pragma once
// A simulated machine described in a JSON file (`ZAVO_SIM_MACHINE`): its physical displays and,
// optionally, its desktop's colour settings:
//
//   {"displays": [
//     {"name": "Desk", "device_path": "\\\\?\\DISPLAY#...",          (device_path optional)
//      "position": {"x": 0, "y": 0},
//      "native": {"width": 2560, "height": 1440},
//      "current": {"width": 1920, "height": 1080},                    (optional: native)
//      "refresh_millihz": 60000, "rotation": "deg0",                  (optional: 60000, deg0)
//      "size_mm": {"width": 597, "height": 336},
//      "edid": "00ffffffffffff00...",                                  (optional)
//      "instance_id": "DISPLAY\\ABC1234\\5&1f2e3d4c&0&UID4352"}],       (optional)
//    "appearance": {"apps_use_light_theme": 0,                         (optional, each member
//                   "system_uses_light_theme": 0,                       too)
//                   "accent_color": 4290786074}}
//
// "edid" is the monitor's EDID value as hexadecimal text, two digits a byte, taken as given;
// null: the monitor has none. Without it the sim builds one from the native mode, refresh and
// size. Without "instance_id" the sim makes one up. The appearance members are the desktop's
// registry values of those names (0 dark, 1 light; the accent as 0xAABBGGRR); one left out is a
// value the system does not have, as on the built-in machine, whose window is then light.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/sim/display_model.h"

namespace zavo::platform::sim {

class Machine;

// The desktop's colour settings; nothing where the system has no value.
struct AppearanceDescription {
  std::optional<std::uint32_t> apps_use_light_theme;
  std::optional<std::uint32_t> system_uses_light_theme;
  std::optional<std::uint32_t> accent_color;
};

struct MachineDescription {
  std::vector<PhysicalDisplayDescription> displays;
  AppearanceDescription appearance;
};

// What the file describes, or the reader's error text with its position.
Result<MachineDescription> parse_machine_file(std::string_view json_text);

// Adds the displays of `json_text` to the machine and sets its appearance; nothing changes when
// the text is refused.
Status<> load_machine_file(Machine& machine, std::string_view json_text);

// The machine the Linux programs run on: the one the file that ZAVO_SIM_MACHINE names describes,
// else the built-in two displays; then ZAVO_SIM_APPEARANCE, "dark" or "light", sets the desktop's
// colour scheme (both light-theme values) over what the file said. What cannot be used is said
// on standard error and left out: a file refused leaves the machine without displays, an unknown
// scheme leaves the appearance as it was.
void load_machine_from_environment(Environment& environment, Files& files, Machine& machine);

}  // namespace zavo::platform::sim
