#pragma once
// The LAN address the flyout shows beside the streaming host's link: the IPv4 address of the
// adapter a viewer on the local network most likely reaches this machine through.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/errors.h"
#include "platform/network.h"
#include "ui/shell/tray/flyout_show.h"

namespace zavo::ui::shell {

// Network byte order: {10, 0, 0, 5} is 10.0.0.5.
using Ipv4Address = std::array<std::uint8_t, 4>;

// The IPv4 addresses of the adapters that are up, one chosen in this order: an adapter with a
// usable gateway, then one with a hardware address, then a common LAN type, then a preferred
// address, then the lower metric, then the lower address. None when no adapter qualifies.
Result<std::optional<Ipv4Address>> list_lan_addresses(platform::Network& network);

// "10.0.0.5".
std::string dotted_address(const Ipv4Address& address);

// `prefix` + ": " + the system's text for `code` + " (os error " + code + ")".
std::string adapter_error_text(std::string_view prefix, platform::Win32Error code);

// The flyout's query over `network`: the chosen address as dotted text.
LanAddressQuery lan_address_query(platform::Network& network);

}  // namespace zavo::ui::shell
