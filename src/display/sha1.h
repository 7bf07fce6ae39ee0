#pragma once
// SHA-1 (FIPS 180-4). Used only to derive name-based identifiers, never for security.
#include <array>
#include <cstdint>
#include <span>

namespace zavo::display {

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> data);

}  // namespace zavo::display
