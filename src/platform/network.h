#pragma once
// The machine's network adapters with their IPv4 unicast addresses and gateways, as
// GetAdaptersAddresses lists them. The caller sizes the buffer and retries; each call here is
// one call of the system's.
//
// Thread safety: every member may be called from any thread.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/errors.h"

namespace zavo::platform {

inline constexpr std::uint16_t k_af_inet = 2;

// GetAdaptersAddresses flags.
inline constexpr std::uint32_t k_gaa_flag_skip_anycast = 0x0002;
inline constexpr std::uint32_t k_gaa_flag_skip_multicast = 0x0004;
inline constexpr std::uint32_t k_gaa_flag_skip_dns_server = 0x0008;
inline constexpr std::uint32_t k_gaa_flag_include_gateways = 0x0080;

// Its answers besides success.
inline constexpr Win32Error k_error_buffer_overflow = 111;
inline constexpr Win32Error k_error_no_data = 232;

// IF_OPER_STATUS and IP_DAD_STATE values.
inline constexpr std::uint32_t k_if_oper_status_up = 1;
inline constexpr std::uint32_t k_ip_dad_state_deprecated = 3;
inline constexpr std::uint32_t k_ip_dad_state_preferred = 4;

// IANA interface types the callers tell apart.
inline constexpr std::uint32_t k_if_type_ethernet = 6;
inline constexpr std::uint32_t k_if_type_ppp = 23;
inline constexpr std::uint32_t k_if_type_software_loopback = 24;
inline constexpr std::uint32_t k_if_type_prop_virtual = 53;
inline constexpr std::uint32_t k_if_type_ieee80211 = 71;
inline constexpr std::uint32_t k_if_type_tunnel = 131;

// A SOCKET_ADDRESS of the list: its stated length and the family of the address it points
// to. `ipv4` (network byte order) is read only when the address is AF_INET and at least as
// long as a sockaddr_in (16 bytes); otherwise it is zero.
struct SocketAddress {
  std::int32_t length = 0;
  std::uint16_t family = 0;
  std::array<std::uint8_t, 4> ipv4{};
  friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

struct UnicastAddress {
  SocketAddress address;
  std::uint32_t dad_state = 0;
  friend bool operator==(const UnicastAddress&, const UnicastAddress&) = default;
};

// One IP_ADAPTER_ADDRESSES entry, reduced to what the callers read.
struct NetworkAdapter {
  std::uint32_t oper_status = 0;
  std::uint32_t if_type = 0;
  std::uint32_t ipv4_metric = 0;
  std::uint32_t physical_address_length = 0;
  std::vector<UnicastAddress> unicast_addresses;
  std::vector<SocketAddress> gateways;  // FirstGatewayAddress and its successors
  friend bool operator==(const NetworkAdapter&, const NetworkAdapter&) = default;
};

// What one call gave back: its result, the size it wrote (the size needed after
// ERROR_BUFFER_OVERFLOW) and, on success, the adapters in list order.
struct AdapterAddresses {
  Win32Error result = k_error_success;
  std::uint32_t size = 0;
  std::vector<NetworkAdapter> adapters;
};

class Network {
 public:
  virtual ~Network() = default;
  // GetAdaptersAddresses(family, flags, NULL, buffer, &size) with a buffer of `buffer_size`
  // bytes and the size set to it; no buffer at all when `buffer_size` is 0.
  virtual AdapterAddresses get_adapters_addresses(std::uint32_t family, std::uint32_t flags,
                                                  std::uint32_t buffer_size) = 0;
};

}  // namespace zavo::platform
