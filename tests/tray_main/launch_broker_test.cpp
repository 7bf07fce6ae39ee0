#include "ui/shell/launch_broker.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_kernel.h"
#include "platform/sim/sim_security.h"

namespace zavo::ui::shell {
namespace {

using platform::sim::Machine;
using platform::sim::SimSecurity;

std::string denied() {
  return platform::win32_error_text(platform::k_error_access_denied);
}

TEST(TokenElevation, ReadsTheTokenAndClosesItOnEveryWay) {
  Machine machine;
  auto& security = machine.extension<SimSecurity>();
  auto self = machine.platform().security->current_process();
  EXPECT_EQ(query_token_elevation(*self), true);
  security.set_elevated(platform::sim::k_main_process_id, false);
  EXPECT_EQ(query_token_elevation(*self), false);

  machine.faults().fail(platform::sim::k_security_open_process_token, 1, 5);
  EXPECT_EQ(query_token_elevation(*self),
            Result<bool>(fail("Could not inspect the ZAVO process token: " + denied())));
  machine.faults().fail(platform::sim::k_security_get_token_information, 1, 5);
  EXPECT_EQ(query_token_elevation(*self),
            Result<bool>(fail("Could not read the ZAVO elevation state: " + denied())));
  EXPECT_EQ(security.open_tokens(), 0u);
}

TEST(LaunchMarker, QuietOnlyWithoutOpenAndWithoutALauncherHoldingIt) {
  Machine machine;
  auto& kernel = *machine.platform().kernel;
  EXPECT_EQ(read_launch_marker(kernel, true), false);
  EXPECT_EQ(read_launch_marker(kernel, false), true);

  auto& launcher = machine.start_process();
  auto marker = launcher.platform().kernel->create_mutex(k_launch_marker_name);
  ASSERT_TRUE(marker.has_value());
  const std::size_t handles = machine.main_process().kernel().open_handle_count();
  EXPECT_EQ(read_launch_marker(kernel, false), false);
  EXPECT_EQ(machine.main_process().kernel().open_handle_count(), handles);  // closed again

  machine.faults().fail(platform::sim::k_kernel_open_mutex, 1, 5);
  EXPECT_EQ(read_launch_marker(kernel, false),
            Result<bool>(fail("Could not read launch broker marker: " + denied())));
  marker->object.reset();
  EXPECT_EQ(read_launch_marker(kernel, false), true);
}

}  // namespace
}  // namespace zavo::ui::shell
