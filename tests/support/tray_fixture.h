#pragma once
// A simulated desktop for the tray tests: a taskbar with its notification area and the sim tray,
// window manager and appearance of one machine.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_appearance.h"
#include "platform/sim/sim_tray.h"
#include "platform/sim/sim_window_manager.h"
#include "platform/tray.h"
#include "platform/window_manager.h"

namespace zavo::ui::shell::test {

// An icon's tooltip, up to its terminator.
inline std::string tip_text(const platform::NotifyIconData& data) {
  std::u16string units;
  for (char16_t unit : data.tip) {
    if (unit == 0) break;
    units.push_back(unit);
  }
  return utf16_to_utf8(units);
}

struct TrayDesk {
  TrayDesk() {
    machine.clock().set_auto_advance(false);
    taskbar = tray.set_up_taskbar(bar);
  }

  // The messages queued for `window` on this thread, taken off the queue.
  std::vector<platform::WindowMessage> take_posted(platform::WindowHandle window) {
    std::vector<platform::WindowMessage> out;
    while (auto message = windows.peek_message(window, 0, 0, platform::k_pm_remove)) {
      out.push_back(*message);
    }
    return out;
  }

  platform::sim::Machine machine;
  platform::Platform& platform = machine.platform();
  platform::sim::SimWindowManager& windows = machine.extension<platform::sim::SimWindowManager>();
  platform::sim::SimTray& tray = machine.extension<platform::sim::SimTray>();
  platform::sim::SimAppearance& appearance = machine.extension<platform::sim::SimAppearance>();
  // 60 pixels tall at 120 dpi, the notification area from x 1700 to the right edge.
  platform::sim::SimTaskbar bar{
      {0, 1040, 1920, 1100}, 1700, 120, platform::sim::k_sim_dpi_system_aware, true};
  platform::WindowHandle taskbar = 0;
};

}  // namespace zavo::ui::shell::test
