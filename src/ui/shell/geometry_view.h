#pragma once
// What the window shows about the size of a group's virtual display: the displays' usable
// physical sizes and the geometries of the target and the shared reference, built from the
// window's choices and forms and the display list (locked by the caller).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "controller/status.h"
#include "ui/model/quick_access_window_model.h"
#include "virtual_display/geometry.h"

namespace zavo::ui::shell {

using DisplayList = std::vector<controller::DisplayEntry>;

// The manual reference fields are not all filled in yet.
struct GeometryIncomplete {
  friend bool operator==(const GeometryIncomplete&, const GeometryIncomplete&) = default;
};
// A geometry, an incomplete form, or the message that says what is wrong.
using GeometryResult =
    std::variant<virtual_display::DisplayGeometry, GeometryIncomplete, std::string>;

// A display can be sized against only when both sides of its effective size are known.
bool has_physical_size(const controller::DisplayEntry& display);
// The display's effective size in millimetres, native pixels, no aspect ratio, its rotation.
virtual_display::DisplayGeometry display_geometry_of(const controller::DisplayEntry& display);
// The first display with this id, byte for byte.
const controller::DisplayEntry* find_display(const DisplayList& displays, std::string_view id);

// "Target display physical size is unavailable; …" with the label in front.
std::string physical_size_unavailable(std::string_view label);

// The position of the chosen reference display: none for Manual, no choice, a mirror group whose
// target is the same display, or an id no display has.
std::optional<std::size_t> reference_display_index(const QuickAccessWindowModel& window,
                                                   const DisplayList& displays);
// The shared reference's geometry: the chosen display's, or the manual form's.
GeometryResult reference_display_geometry(const QuickAccessWindowModel& window,
                                          const DisplayList& displays);
// A stream-only screen's geometry from its form (the refresh is not checked here).
Result<virtual_display::DisplayGeometry> stream_screen_geometry(
    std::string_view width, std::string_view height, std::string_view diagonal,
    virtual_display::AspectRatio aspect_ratio, virtual_display::Rotation rotation);

}  // namespace zavo::ui::shell
