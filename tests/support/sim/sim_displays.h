#pragma once
// A simulated machine with the display families attached, for the display and device tests.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"

namespace zavo::display::testing {

class SimDisplays : public ::testing::Test {
 protected:
  platform::sim::Machine machine;
  platform::sim::DisplayModel& displays = platform::sim::attach_displays(machine);
  platform::Platform& platform = machine.platform();

  std::chrono::milliseconds elapsed() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(machine.clock().now());
  }
};

}  // namespace zavo::display::testing
