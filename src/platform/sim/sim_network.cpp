/*
 * Answers adapter list queries from a list held in memory. A call passes through fixed stages: an
 * injected fault, the size needed, the empty list, the buffer check, and only then a copy of the
 * adapters. One mutex guards the adapters, the scripted sizes and the call record, so a setter on
 * another thread takes effect between calls and not within one.
 */
#include "platform/sim/sim_network.h"

#include "platform/sim/machine.h"

namespace zavo::platform::sim {
namespace {

// Roughly what the system's records take: an adapter entry with its names, and one record per
// address with its socket address.
constexpr std::uint32_t k_adapter_bytes = 448 + 96;
constexpr std::uint32_t k_address_bytes = 64;

}  // namespace

SimNetwork::SimNetwork(Machine& machine) : faults_(machine.faults()) {}

AdapterAddresses SimNetwork::get_adapters_addresses(std::uint32_t family, std::uint32_t flags,
                                                    std::uint32_t buffer_size) {
  const auto fault = faults_.check(k_network_get_adapters_addresses);
  std::lock_guard<std::mutex> held(mutex_);
  calls_.push_back({family, flags, buffer_size});
  AdapterAddresses answer;
  answer.size = buffer_size;
  if (fault) {
    answer.result = *fault;
    return answer;
  }
  std::uint32_t needed = list_size_locked();
  // A scripted size is used up even if the list turns out empty, but not by a call that an
  // injected fault ended above.
  if (!scripted_sizes_.empty()) {
    needed = scripted_sizes_.front();
    scripted_sizes_.pop_front();
  }
  if (adapters_.empty()) {
    answer.result = k_error_no_data;
    return answer;
  }
  if (buffer_size < needed) {
    answer.result = k_error_buffer_overflow;
    answer.size = needed;
    return answer;
  }
  answer.adapters = adapters_;
  return answer;
}

void SimNetwork::set_adapters(std::vector<NetworkAdapter> adapters) {
  std::lock_guard<std::mutex> held(mutex_);
  adapters_ = std::move(adapters);
}

void SimNetwork::script_list_sizes(std::vector<std::uint32_t> sizes) {
  std::lock_guard<std::mutex> held(mutex_);
  // Replaces any sizes still waiting from an earlier script.
  scripted_sizes_.assign(sizes.begin(), sizes.end());
}

std::uint32_t SimNetwork::list_size() {
  std::lock_guard<std::mutex> held(mutex_);
  return list_size_locked();
}

// Call with mutex_ held. An adapter with two unicast addresses and one gateway takes 544 + 3 * 64
// = 736 bytes; an empty list takes 0.
std::uint32_t SimNetwork::list_size_locked() const {
  std::uint32_t size = 0;
  for (const auto& adapter : adapters_) {
    size += k_adapter_bytes;
    size += k_address_bytes *
            static_cast<std::uint32_t>(adapter.unicast_addresses.size() + adapter.gateways.size());
  }
  return size;
}

std::vector<AdapterAddressesCall> SimNetwork::calls() {
  std::lock_guard<std::mutex> held(mutex_);
  return calls_;
}

SimNetwork& attach_network(Machine& machine) {
  auto& network = machine.extension<SimNetwork>();
  machine.attach_family<Network>(&Platform::network, &network);
  return network;
}

}  // namespace zavo::platform::sim
