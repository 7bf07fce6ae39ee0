#pragma once
// How displays are told apart: the display id comparison and the stable id handed to the
// streaming host.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zavo::display {

// Same byte length and equal bytes once A–Z are folded to a–z; nothing else is folded.
bool display_ids_equal(std::string_view a, std::string_view b);

// A name-based (version 5) UUID over the monitor's EDID and instance id, "{…}" in lower case;
// the display id alone stands in when either is missing. Nothing when there is nothing to hash.
std::optional<std::string> sunshine_display_id(std::string_view instance_id,
                                               const std::optional<std::vector<std::uint8_t>>& edid,
                                               std::string_view display_id);

// The version-5 UUID text of `name` under the nil namespace.
std::string name_based_uuid(std::span<const std::uint8_t> name);

}  // namespace zavo::display
