#pragma once
// The driver stand-in's reading of the session gate. At each software-device creation it reads
// the record of the session gate through a KernelObjects family and exposes one virtual
// connector per slot in use, with the slot's connector index and mode, as the real driver does.
//
//   auto& displays = sim::attach_displays(machine);
//   sim::drive_displays_from_session_gate(displays, *machine.platform().kernel,
//                                         {.behaviour = {{0, late_connector}}});
//
// A missing or malformed record exposes nothing.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/kernel_objects.h"
#include "platform/session_gate_layout.h"
#include "platform/sim/display_model.h"

namespace zavo::platform::sim {

struct GateDriverScript {
  // Per connector index: how that connector misbehaves. Its `connector` and `mode` are
  // replaced by the slot's.
  std::map<std::uint32_t, VirtualConnector> behaviour;
  // Connectors exposed besides the record's (a repeated or stray connector).
  std::vector<VirtualConnector> extra;
};

// The slots in use of a gate record, or nothing when it is not one (wrong size, magic, version
// or count).
std::optional<std::vector<VirtualConnector>> parse_gate_record(std::span<const std::uint8_t> bytes);

void drive_displays_from_session_gate(DisplayModel& displays, KernelObjects& kernel,
                                      GateDriverScript script = {});

}  // namespace zavo::platform::sim
