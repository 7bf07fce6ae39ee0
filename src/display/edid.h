#pragma once
// What display enumeration takes from a monitor's EDID base block.
#include <cstdint>
#include <optional>
#include <span>

namespace zavo::display {

struct EdidDetails {
  std::optional<double> width_mm;  // both or neither
  std::optional<double> height_mm;
  std::optional<std::uint32_t> preferred_refresh_millihz;
};

// Nothing is taken from a block shorter than 128 bytes or without the EDID header.
EdidDetails read_edid_details(std::span<const std::uint8_t> edid);

}  // namespace zavo::display
