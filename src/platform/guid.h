#pragma once
// GUID in its Windows layout, as plain values.
#include <array>
#include <cstdint>

namespace zavo::platform {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};
  friend bool operator==(const Guid&, const Guid&) = default;
};

// The 16 bytes of a GUID as Windows stores it (the first three fields little-endian).
inline std::array<std::uint8_t, 16> guid_bytes(const Guid& guid) {
  std::array<std::uint8_t, 16> out{};
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(guid.data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<std::uint8_t>(guid.data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<std::uint8_t>(guid.data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) out[8 + i] = guid.data4[i];
  return out;
}

}  // namespace zavo::platform
