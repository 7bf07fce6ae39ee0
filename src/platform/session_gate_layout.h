#pragma once
// The session gate's named section as the indirect-display driver reads it: its name and the
// layout of its record. The session writes it; the simulated machine's driver stand-in reads it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zavo::platform {

inline constexpr char k_session_gate_name[] = "Global\\ZAVOSession-v7";
inline constexpr std::array<std::uint8_t, 4> k_session_gate_magic = {'7', 'G', 'A', 'Z'};
inline constexpr std::uint32_t k_session_gate_version = 7;
// Magic, version, slot count and a reserved word, then the slots.
inline constexpr std::size_t k_session_gate_header_size = 16;
inline constexpr std::size_t k_session_gate_slots = 16;
// Connector index, width, height, refresh numerator and denominator.
inline constexpr std::size_t k_session_gate_slot_size = 20;
inline constexpr std::size_t k_session_gate_record_size =
    k_session_gate_header_size + k_session_gate_slots * k_session_gate_slot_size;  // 336

}  // namespace zavo::platform
