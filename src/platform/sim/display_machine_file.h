#pragma once
// The physical displays of a simulated machine described in a JSON file (`ZAVO_SIM_MACHINE`):
//
//   {"displays": [
//     {"name": "Desk", "device_path": "\\\\?\\DISPLAY#...",          (device_path optional)
//      "position": {"x": 0, "y": 0},
//      "native": {"width": 2560, "height": 1440},
//      "current": {"width": 1920, "height": 1080},                    (optional: native)
//      "refresh_millihz": 60000, "rotation": "deg0",                  (optional: 60000, deg0)
//      "size_mm": {"width": 597, "height": 336},
//      "edid": "00ffffffffffff00...",                                  (optional)
//      "instance_id": "DISPLAY\\ABC1234\\5&1f2e3d4c&0&UID4352"}]}         (optional)
//
// "edid" is the monitor's EDID value as hexadecimal text, two digits a byte, taken as given;
// null: the monitor has none. Without it the sim builds one from the native mode, refresh and
// size. Without "instance_id" the sim makes one up.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/sim/display_model.h"

namespace zavo::platform::sim {

// The displays the file describes, or the reader's error text with its position.
Result<std::vector<PhysicalDisplayDescription>> parse_display_machine(std::string_view json_text);

// Adds the displays of `json_text` to the model; nothing is added when the text is refused.
Status<> load_display_machine(DisplayModel& model, std::string_view json_text);

}  // namespace zavo::platform::sim
