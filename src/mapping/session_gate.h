#pragma once
// The session gate: a named section in the global namespace that lets one mapping session run
// at a time on the machine, and whose record tells the indirect-display driver which virtual
// displays to expose.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/result.h"
#include "platform/kernel_objects.h"
#include "platform/platform.h"
#include "platform/security.h"
#include "platform/session_gate_layout.h"
#include "virtual_display/geometry.h"

namespace zavo::mapping {

using virtual_display::VirtualMode;

// One virtual display the session asks the driver for; the connector index is the group id.
struct VirtualDisplayRequest {
  VirtualMode mode;
  std::uint32_t connector_index = 0;
  friend bool operator==(const VirtualDisplayRequest&, const VirtualDisplayRequest&) = default;
};

using platform::k_session_gate_name;
using platform::k_session_gate_record_size;
using platform::k_session_gate_slot_size;
using platform::k_session_gate_slots;
using platform::k_session_gate_version;

// The gate's content, encoded little-endian with the fields packed one after the other.
struct SessionGateRecord {
  struct Slot {
    std::uint32_t connector_index = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh_numerator = 0;
    std::uint32_t refresh_denominator = 0;
  };
  std::array<std::uint8_t, 4> magic = platform::k_session_gate_magic;
  std::uint32_t version = k_session_gate_version;
  std::uint32_t count = 0;
  std::uint32_t reserved = 0;
  std::array<Slot, k_session_gate_slots> slots{};  // beyond `count` all zero

  std::array<std::uint8_t, k_session_gate_record_size> encode() const;
};

// The record for checked requests: one slot per request, in request order.
SessionGateRecord make_session_gate_record(std::span<const VirtualDisplayRequest> requests);

// The list first, then each request in order: connector range, mode, duplicate connector.
Status<> check_virtual_display_requests(std::span<const VirtualDisplayRequest> requests);

// The current process user's SID in its string form, through the process token.
Result<std::string> current_user_sid(platform::Security& security);

// "D:P(A;;GA;;;<user>)(A;;GA;;;SY)(A;;GA;;;LS)(A;;GA;;;BA)": the user, Local System, Local Service
// and the Administrators, nobody else.
std::string session_gate_sddl(std::string_view user_sid);

using SessionGate = std::unique_ptr<platform::SectionHandle>;

// Creates the gate holding the requests' record, complete before the handle is returned.
// Needs the platform's `kernel` and `security` families. Closing the handle releases the gate.
Result<SessionGate> acquire_session_gate(platform::Platform& platform,
                                         std::span<const VirtualDisplayRequest> requests);

}  // namespace zavo::mapping
