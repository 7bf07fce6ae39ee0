// `zavo list`: one line of key=value words per active display.
#include "base/result.h"
#include "base/text.h"
#include "display/mode.h"
#include "main/commands.h"

namespace zavo::cli {

std::string display_line(const display::DisplayInfo& info) {
  std::string line;
  line += "id=" + line_value(info.id);
  line += "\tname=" + line_value(info.name);
  line += "\tdevice=" + line_value(info.device);
  line += "\tconnector=" + to_decimal(info.connector);
  line += "\tsunshine=" + (info.sunshine ? line_value(*info.sunshine) : std::string("-"));
  // Widths and heights are taken in 64 bits: a rectangle from the system may span more than
  // a signed 32-bit difference holds.
  const auto left = static_cast<std::int64_t>(info.left);
  const auto top = static_cast<std::int64_t>(info.top);
  line += "\trect=" + to_decimal(left) + "," + to_decimal(top) + "," +
          to_decimal(static_cast<std::int64_t>(info.right) - left) + "," +
          to_decimal(static_cast<std::int64_t>(info.bottom) - top);
  line += "\tnative=" + to_decimal(info.native_width) + "x" + to_decimal(info.native_height);
  line += "\trefresh=" + to_decimal(info.refresh_numerator) + "/" +
          to_decimal(info.refresh_denominator);
  line += "\t";
  if (info.primary) line += "primary ";
  line += info.is_virtual ? "virtual" : "physical";
  line += "\n";
  return line;
}

CommandResult run_list(const Console& console) {
  auto displays = display::list_displays(console.platform);
  if (!displays) {
    return fail(ConsoleError::wrapped("DisplayError", displays.error().message()));
  }
  std::string text;
  for (const auto& info : *displays) text += display_line(info);
  if (!text.empty()) console.out(text);
  return {};
}

}  // namespace zavo::cli
