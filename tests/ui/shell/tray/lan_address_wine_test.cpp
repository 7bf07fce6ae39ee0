// The network adapters of the machine the Windows build runs on, through the real calls: the
// list reads without an error and the chosen address, if any, is one a viewer could reach.
#include <gtest/gtest.h>

#include <iostream>

#include "platform/network.h"
#include "platform/platform.h"
#include "ui/shell/tray/lan_address.h"

namespace zavo::ui::shell {
namespace {

TEST(Win32Network, ListsTheAdaptersAndChoosesAnAddress) {
  platform::Network* network = platform::default_platform().network;
  ASSERT_NE(network, nullptr);
  constexpr std::uint32_t flags = 0x8E;
  const auto sizing = network->get_adapters_addresses(platform::k_af_inet, flags, 0);
  ASSERT_TRUE(sizing.result == platform::k_error_buffer_overflow ||
              sizing.result == platform::k_error_no_data)
      << sizing.result;
  if (sizing.result == platform::k_error_buffer_overflow) {
    const auto listed =
        network->get_adapters_addresses(platform::k_af_inet, flags, sizing.size + 16 * 448);
    ASSERT_EQ(listed.result, platform::k_error_success);
    for (const auto& adapter : listed.adapters) {
      for (const auto& unicast : adapter.unicast_addresses) {
        // Only IPv4 was asked for.
        EXPECT_EQ(unicast.address.family, platform::k_af_inet);
        EXPECT_GE(unicast.address.length, 16);
      }
    }
    std::cout << listed.adapters.size() << " adapters\n";
  }

  const auto chosen = list_lan_addresses(*network);
  ASSERT_TRUE(chosen) << chosen.error();
  std::cout << "LAN address: " << (*chosen ? dotted_address(**chosen) : "--") << "\n";
  if (*chosen) {
    EXPECT_NE((**chosen)[0], 127);
    EXPECT_FALSE((**chosen)[0] == 169 && (**chosen)[1] == 254);
  }
}

}  // namespace
}  // namespace zavo::ui::shell
