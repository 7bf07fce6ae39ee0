/*
 * Turns the session gate's bytes into virtual connectors for the display model. The installed
 * connector source reads the section afresh each time it is called, parses it, lays the scripted
 * behaviour over matching slots and appends the extra connectors, which appear even without a
 * valid record.
 */
#include "platform/sim/session_gate_driver.h"

#include <algorithm>
#include <utility>

namespace zavo::platform::sim {
namespace {

// Little-endian: bytes 01 02 00 00 give 513. The caller must have checked that four bytes are
// there.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

}  // namespace

std::optional<std::vector<VirtualConnector>> parse_gate_record(
    std::span<const std::uint8_t> bytes) {
  if (bytes.size() < k_session_gate_record_size) return std::nullopt;
  if (!std::equal(k_session_gate_magic.begin(), k_session_gate_magic.end(), bytes.begin())) {
    return std::nullopt;
  }
  if (u32_at(bytes, 4) != k_session_gate_version) return std::nullopt;
  const std::uint32_t count = u32_at(bytes, 8);
  // An empty record is refused too, so a parsed one has at least one connector.
  if (count == 0 || count > k_session_gate_slots) return std::nullopt;
  std::vector<VirtualConnector> connectors;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t slot = k_session_gate_header_size + k_session_gate_slot_size * i;
    VirtualConnector connector;
    connector.connector = u32_at(bytes, slot);
    connector.mode = {u32_at(bytes, slot + 4), u32_at(bytes, slot + 8), u32_at(bytes, slot + 12),
                      u32_at(bytes, slot + 16)};
    connectors.push_back(connector);
  }
  return connectors;
}

void drive_displays_from_session_gate(DisplayModel& displays, KernelObjects& kernel,
                                      GateDriverScript script) {
  // The script moves into the source, but the kernel is held by reference and must outlive it.
  displays.set_connector_source([&kernel, script = std::move(script)] {
    std::vector<VirtualConnector> exposed;
    auto bytes = kernel.read_section(k_session_gate_name, k_session_gate_record_size);
    if (bytes) {
      for (const auto& slot : parse_gate_record(*bytes).value_or(std::vector<VirtualConnector>{})) {
        VirtualConnector connector = slot;
        if (auto found = script.behaviour.find(slot.connector); found != script.behaviour.end()) {
          // The scripted connector replaces the whole slot, so the slot's index and mode are put
          // back afterwards.
          connector = found->second;
          connector.connector = slot.connector;
          connector.mode = slot.mode;
        }
        exposed.push_back(connector);
      }
    }
    exposed.insert(exposed.end(), script.extra.begin(), script.extra.end());
    return exposed;
  });
}

}  // namespace zavo::platform::sim
