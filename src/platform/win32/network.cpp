/*
 * Asks Windows for the network adapters and copies the linked list it returns into values that own
 * their data. The list and what it points to live in a buffer local to the call, so adapters,
 * unicast addresses and gateways are copied before it returns. The caller picks the buffer size
 * and gets back the result code with the size Windows reported, so it can call again with a larger
 * buffer.
 */
#include "platform/win32/network.h"

// The socket headers come before windows.h, which would otherwise bring the old ones.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
// Needs the declarations of the headers above.
#include <iphlpapi.h>

#include <cstring>
#include <vector>

namespace zavo::platform::win32 {
namespace {

SocketAddress socket_address(const SOCKET_ADDRESS& from) {
  SocketAddress address;
  address.length = from.iSockaddrLength;
  if (from.lpSockaddr == nullptr) return address;
  address.family = from.lpSockaddr->sa_family;
  // The family alone does not show that a whole sockaddr_in is there, so the length is checked
  // before the cast. Other families, IPv6 included, keep only their family and length.
  if (address.family == AF_INET && from.iSockaddrLength >= static_cast<INT>(sizeof(sockaddr_in))) {
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(from.lpSockaddr);
    std::memcpy(address.ipv4.data(), &ipv4->sin_addr, address.ipv4.size());
  }
  return address;
}

NetworkAdapter network_adapter(const IP_ADAPTER_ADDRESSES& from) {
  NetworkAdapter adapter;
  adapter.oper_status = static_cast<std::uint32_t>(from.OperStatus);
  adapter.if_type = from.IfType;
  adapter.ipv4_metric = from.Ipv4Metric;
  adapter.physical_address_length = from.PhysicalAddressLength;
  for (auto* unicast = from.FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
    adapter.unicast_addresses.push_back(
        {socket_address(unicast->Address), static_cast<std::uint32_t>(unicast->DadState)});
  }
  for (auto* gateway = from.FirstGatewayAddress; gateway != nullptr; gateway = gateway->Next) {
    adapter.gateways.push_back(socket_address(gateway->Address));
  }
  return adapter;
}

}  // namespace

AdapterAddresses Win32Network::get_adapters_addresses(std::uint32_t family, std::uint32_t flags,
                                                      std::uint32_t buffer_size) {
  // Held in 8-byte words so the first entry is aligned as the list needs.
  std::vector<std::uint64_t> buffer((buffer_size + 7) / 8);
  auto* list = buffer_size == 0 ? nullptr : reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
  ULONG size = buffer_size;
  AdapterAddresses answer;
  // Overwrites `size`: on ERROR_BUFFER_OVERFLOW it becomes the bytes needed, so a call with a
  // buffer size of 0 learns what to allocate.
  answer.result = GetAdaptersAddresses(family, flags, nullptr, list, &size);
  answer.size = size;
  if (answer.result == ERROR_SUCCESS) {
    for (auto* adapter = list; adapter != nullptr; adapter = adapter->Next) {
      answer.adapters.push_back(network_adapter(*adapter));
    }
  }
  return answer;
}

}  // namespace zavo::platform::win32
