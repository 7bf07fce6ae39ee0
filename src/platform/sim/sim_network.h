#pragma once
// The simulated machine's network adapters, as a test sets them. GetAdaptersAddresses answers
// like the system: ERROR_NO_DATA while there is no adapter, ERROR_BUFFER_OVERFLOW with the size
// needed while the buffer is too small, else the list. The size a list needs is worked out from
// its entries unless a test scripts the sizes of the coming calls (a list that grows while it
// is read). Every call is recorded.
//
// Fault operations: `k_network_get_adapters_addresses` (the call answers with the code and
// leaves the size as it was).
//
// Thread safety: every member may be called from any thread.
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/network.h"
#include "platform/sim/faults.h"

namespace zavo::platform::sim {

inline constexpr FaultOperation k_network_get_adapters_addresses{"network.get_adapters_addresses"};

class Machine;

// One GetAdaptersAddresses call as it was made.
struct AdapterAddressesCall {
  std::uint32_t family = 0;
  std::uint32_t flags = 0;
  std::uint32_t buffer_size = 0;
  friend bool operator==(const AdapterAddressesCall&, const AdapterAddressesCall&) = default;
};

class SimNetwork final : public Network {
 public:
  explicit SimNetwork(Machine& machine);

  AdapterAddresses get_adapters_addresses(std::uint32_t family, std::uint32_t flags,
                                          std::uint32_t buffer_size) override;

  void set_adapters(std::vector<NetworkAdapter> adapters);
  // The sizes the next calls find the list needs, one a call; then the worked-out size again.
  void script_list_sizes(std::vector<std::uint32_t> sizes);
  // The bytes the current list needs.
  std::uint32_t list_size();
  std::vector<AdapterAddressesCall> calls();

 private:
  std::uint32_t list_size_locked() const;

  Faults& faults_;
  std::mutex mutex_;
  std::vector<NetworkAdapter> adapters_;
  std::deque<std::uint32_t> scripted_sizes_;
  std::vector<AdapterAddressesCall> calls_;
};

// The machine's network, published in every process's Platform.
SimNetwork& attach_network(Machine& machine);

}  // namespace zavo::platform::sim
