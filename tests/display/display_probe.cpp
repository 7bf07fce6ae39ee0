// Reads the displays through the real Windows calls and tries to create the virtual display
// device, printing what happened. Driven under Wine by display_probe.sh.
#include <cstdio>
#include <string>

#include "base/text.h"
#include "display/enumerate.h"
#include "platform/entry.h"
#include "platform/platform.h"
#include "virtual_display/virtual_display_device.h"

namespace {

void print(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  // Flushing per line means that whatever was printed before a hang or crash in a later display or
  // driver call still reaches the script reading the output.
  std::fflush(stdout);
}

}  // namespace

int program_main(zavo::platform::ProgramArguments) {
  using namespace zavo;
  platform::Platform& platform = platform::default_platform();
  // The quick read runs first and the full read second. A failed read prints its message and moves
  // on, so one kind failing doesn't hide the result of the other or stop the device attempt below.
  for (bool details : {false, true}) {
    auto displays = display::enumerate_displays(platform, details);
    const std::string kind = details ? "full" : "quick";
    if (!displays) {
      print(kind + " read failed: " + displays.error().message());
      continue;
    }
    print(kind + " read: " + to_decimal(static_cast<std::uint64_t>(displays->size())) +
          " displays");
    for (const auto& d : *displays) {
      print("display device=" + d.device + " id=" + d.id + " name=" + d.name +
            " size=" + to_decimal(d.width()) + "x" + to_decimal(d.height()) + " primary=" +
            (d.primary ? "true" : "false") + " virtual=" + (d.is_virtual ? "true" : "false") +
            " sunshine=" + d.sunshine.value_or("-"));
    }
  }
  virtual_display::StartupCancel cancel;
  auto device = virtual_display::create_virtual_display(platform, cancel);
  if (device) {
    print("device: created");
    // The device is closed at once because the probe only asks whether creation works.
    device->close();
  } else {
    print("device: failed: " + device.error().message());
  }
  print("probe=ok");
  // The exit status is 0 even when a read or the creation failed. Those outcomes are only in the
  // printed lines, and "probe=ok" says no more than that the program ran to its end.
  return 0;
}
