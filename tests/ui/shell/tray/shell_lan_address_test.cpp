// The LAN address the flyout shows, chosen from the simulated machine's adapters, and the
// reading of the adapter list with its sizing and one retry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/sim_network.h"
#include "ui/shell/tray/lan_address.h"

namespace zavo::ui::shell {
namespace {

using platform::NetworkAdapter;
using platform::SocketAddress;
using platform::UnicastAddress;
using platform::sim::AdapterAddressesCall;
using platform::sim::SimNetwork;

SocketAddress ipv4(Ipv4Address address) {
  // The leading 16 is the length of a whole IPv4 socket address. The tests below build entries by
  // hand when they need a shorter length, such as 15 or 8, or another family.
  return {16, platform::k_af_inet, address};
}

// An Ethernet adapter that is up, with a hardware address, a gateway and one preferred address.
NetworkAdapter lan(Ipv4Address address, std::uint32_t metric = 25) {
  NetworkAdapter adapter;
  adapter.oper_status = platform::k_if_oper_status_up;
  adapter.if_type = platform::k_if_type_ethernet;
  adapter.ipv4_metric = metric;
  adapter.physical_address_length = 6;
  adapter.unicast_addresses = {{ipv4(address), platform::k_ip_dad_state_preferred}};
  adapter.gateways = {ipv4({address[0], address[1], address[2], 1})};
  return adapter;
}

// Each instance has its own simulated machine, so the recorded calls, scripted sizes and faults of
// one case cannot leak into the next.
struct Adapters {
  // "--" stands for a successful answer without an address. A failed read returns the same text
  // but also fails the test through the expectation, so a match on "--" cannot hide an error.
  std::string chosen() {
    auto address = list_lan_addresses(*machine.platform().network);
    EXPECT_TRUE(address) << (address ? "" : address.error());
    if (!address || !*address) return "--";
    return dotted_address(**address);
  }

  platform::sim::Machine machine;
  // Taken from the machine, so it must stay declared after it: members are initialised in
  // declaration order.
  SimNetwork& network = machine.extension<SimNetwork>();
};

TEST(LanAddress, PrefersAGatewayThenAHardwareAddressThenACommonTypeThenAPreferredAddress) {
  struct Case {
    const char* name;
    NetworkAdapter first, second;
    const char* chosen;
  };
  NetworkAdapter no_gateway = lan({10, 0, 0, 9}, 5);
  no_gateway.gateways.clear();
  NetworkAdapter unusable_gateway = lan({10, 0, 0, 9}, 5);
  // Three gateways that must not count: the unspecified address, a link-local one, and an ordinary
  // address whose length of 8 is too short for IPv4.
  unusable_gateway.gateways = {ipv4({0, 0, 0, 0}), ipv4({169, 254, 0, 1}), {8, 2, {10, 0, 0, 1}}};
  NetworkAdapter no_mac = lan({10, 0, 0, 9}, 5);
  no_mac.physical_address_length = 0;
  NetworkAdapter uncommon = lan({10, 0, 0, 9}, 5);
  uncommon.if_type = 144;
  // Wi-Fi with metric 50 has to beat the other type with metric 5, so the type is weighed before
  // the metric.
  NetworkAdapter wifi = lan({192, 168, 7, 7}, 50);
  wifi.if_type = platform::k_if_type_ieee80211;
  NetworkAdapter deprecated = lan({10, 0, 0, 9}, 5);
  deprecated.unicast_addresses[0].dad_state = platform::k_ip_dad_state_deprecated;
  const Case cases[] = {
      {"gateway and MAC over a lower metric", no_gateway, lan({192, 168, 1, 20}, 50),
       "192.168.1.20"},
      {"a gateway that is not usable counts for nothing", unusable_gateway,
       lan({192, 168, 1, 20}, 50), "192.168.1.20"},
      {"hardware address", no_mac, lan({192, 168, 1, 20}, 50), "192.168.1.20"},
      {"common LAN type", uncommon, wifi, "192.168.7.7"},
      {"preferred over deprecated", deprecated, lan({192, 168, 1, 20}, 50), "192.168.1.20"},
      {"lower metric", lan({192, 168, 1, 20}, 30), lan({192, 168, 1, 30}, 20), "192.168.1.30"},
      {"equal Ethernet: the smaller address", lan({192, 168, 1, 2}), lan({10, 0, 0, 5}),
       "10.0.0.5"},
  };
  for (const auto& c : cases) {
    Adapters machine;
    machine.network.set_adapters({c.first, c.second});
    EXPECT_EQ(machine.chosen(), c.chosen) << c.name;
    machine.network.set_adapters({c.second, c.first});
    EXPECT_EQ(machine.chosen(), c.chosen) << c.name << " (listed the other way round)";
  }
}

TEST(LanAddress, AdaptersAndAddressesAViewerCannotReachGiveNone) {
  // Both of its addresses are in 169.254, so skipping the first must not let the second through.
  NetworkAdapter link_local = lan({169, 254, 10, 20});
  link_local.unicast_addresses.push_back({ipv4({169, 254, 3, 4}), 4});
  NetworkAdapter loopback = lan({127, 0, 0, 1});
  loopback.if_type = platform::k_if_type_software_loopback;
  // This adapter and the next two have ordinary private addresses, a gateway and a hardware
  // address, so only the interface type can rule them out.
  NetworkAdapter tunnel = lan({10, 8, 0, 2});
  tunnel.if_type = platform::k_if_type_tunnel;
  NetworkAdapter ppp = lan({10, 9, 0, 2});
  ppp.if_type = platform::k_if_type_ppp;
  NetworkAdapter virtual_adapter = lan({10, 10, 0, 2});
  virtual_adapter.if_type = platform::k_if_type_prop_virtual;
  NetworkAdapter down = lan({10, 0, 0, 5});
  down.oper_status = 2;
  // The adapter itself is fine; each address fails by itself. The entries after the first two
  // carry state 4, so it is their length, family or range that excludes them and not their state.
  NetworkAdapter unusable = lan({10, 0, 0, 5});
  unusable.unicast_addresses = {
      {ipv4({10, 0, 0, 6}), 1},         // tentative
      {ipv4({10, 0, 0, 7}), 2},         // duplicate
      {{15, 2, {10, 0, 0, 8}}, 4},      // shorter than an IPv4 socket address
      {{28, 23, {10, 0, 0, 9}}, 4},     // IPv6
      {ipv4({0, 0, 0, 0}), 4},          // unspecified
      {ipv4({255, 255, 255, 255}), 4},  // broadcast
      {ipv4({224, 0, 0, 1}), 4},        // multicast
      {ipv4({239, 1, 1, 1}), 4},        // multicast
  };
  Adapters machine;
  // All the adapters are offered together, so a single one wrongly accepted would replace "--"
  // with its address.
  machine.network.set_adapters(
      {link_local, loopback, tunnel, ppp, virtual_adapter, down, unusable});
  EXPECT_EQ(machine.chosen(), "--");
  // The flyout's query says the same: no address.
  auto shown = lan_address_query(*machine.machine.platform().network)();
  // Two layers are checked: the query succeeded, and the optional inside it is empty.
  ASSERT_TRUE(shown);
  EXPECT_FALSE(*shown);

  // The edges of the ranges are usable.
  NetworkAdapter edges = lan({223, 255, 255, 254});
  edges.unicast_addresses.push_back({ipv4({240, 0, 0, 1}), 3});
  edges.unicast_addresses.push_back({ipv4({169, 253, 0, 1}), 3});
  machine.network.set_adapters({edges});
  EXPECT_EQ(machine.chosen(), "223.255.255.254");
  machine.network.set_adapters({edges, lan({10, 0, 0, 5})});
  EXPECT_EQ(*lan_address_query(*machine.machine.platform().network)(), "10.0.0.5");
}

TEST(LanAddressList, IsSizedThenReadIntoWholeEntries) {
  Adapters machine;
  machine.network.set_adapters({lan({10, 0, 0, 5})});
  const std::uint32_t needed = machine.network.list_size();
  // The rounding below is only right when the size is not already a multiple of 448; an exact
  // multiple would come out one entry too large.
  ASSERT_NE(needed % 448, 0u);
  EXPECT_EQ(machine.chosen(), "10.0.0.5");
  // Rounds up to whole entries of 448 bytes: 1000 bytes would give 1000 / 448 = 2, plus 1, times
  // 448 = 1344.
  const std::uint32_t rounded = (needed / 448 + 1) * 448;
  EXPECT_EQ(machine.network.calls(),
            (std::vector<AdapterAddressesCall>{{2, 0x8E, 0}, {2, 0x8E, rounded}}));

  // No adapter at all: the sizing call says so and nothing more is asked.
  Adapters empty;
  EXPECT_EQ(empty.chosen(), "--");
  EXPECT_EQ(empty.network.calls().size(), 1u);
}

TEST(LanAddressList, AListThatGrowsIsReadOnceMoreAndThenReported) {
  Adapters machine;
  machine.network.set_adapters({lan({10, 0, 0, 5})});
  // One size per call. The first answer, 1000, leads to a buffer of 1344; the second call needs
  // 1400, which does not fit, so the buffer becomes 1792; the third needs 1500 and fits.
  machine.network.script_list_sizes({1000, 1400, 1500});
  EXPECT_EQ(machine.chosen(), "10.0.0.5");
  EXPECT_EQ(machine.network.calls(),
            (std::vector<AdapterAddressesCall>{{2, 0x8E, 0}, {2, 0x8E, 1344}, {2, 0x8E, 1792}}));

  Adapters changing;
  changing.network.set_adapters({lan({10, 0, 0, 5})});
  // The third call now needs 1800, more than the 1792 offered. The retry is used up, so the result
  // is an error after three calls and not a fourth attempt.
  changing.network.script_list_sizes({1000, 1400, 1800});
  auto address = list_lan_addresses(*changing.machine.platform().network);
  ASSERT_FALSE(address);
  EXPECT_EQ(address.error(), "The network adapter list changed repeatedly while it was being read");
  EXPECT_EQ(changing.network.calls().size(), 3u);
}

TEST(LanAddressList, FailedCallsNameTheStepAndTheSystemError) {
  using platform::sim::k_network_get_adapters_addresses;
  struct Case {
    // Which call of the function fails, counted from 1: the first is the sizing call, the second
    // the read. The expected text differs accordingly.
    std::uint64_t call;
    std::uint32_t code;
    const char* error;
  };
  const Case cases[] = {
      {1, 5, "Couldn\u2019t size the network adapter list: Access is denied. (os error 5)"},
      {2, 8,
       "Couldn\u2019t enumerate network adapters: Not enough memory resources are available to "
       "process this command. (os error 8)"},
  };
  for (const auto& c : cases) {
    Adapters machine;
    machine.network.set_adapters({lan({10, 0, 0, 5})});
    machine.machine.faults().fail(k_network_get_adapters_addresses, c.call, c.code);
    auto address = list_lan_addresses(*machine.machine.platform().network);
    ASSERT_FALSE(address);
    EXPECT_EQ(address.error(), c.error);
    auto shown = lan_address_query(*machine.machine.platform().network)();
    EXPECT_TRUE(shown);  // the fault was for one call only
  }
  // The list emptied between the sizing and the read: no address, no error.
  Adapters emptied;
  emptied.network.set_adapters({lan({10, 0, 0, 5})});
  // The read reports no data after a successful sizing. That code has to be taken as an empty
  // list, unlike the codes in the table above.
  emptied.machine.faults().fail(k_network_get_adapters_addresses, 2, platform::k_error_no_data);
  EXPECT_EQ(emptied.chosen(), "--");
}

}  // namespace
}  // namespace zavo::ui::shell
