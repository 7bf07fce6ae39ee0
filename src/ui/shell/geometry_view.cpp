/*
 * Brings displays and typed forms into one geometry type, so that sizing need not know where a
 * size came from. A display gives its two sides in millimetres; a form gives a diagonal with an
 * aspect ratio. The reference goes from the window's choice to a display position and on to its
 * geometry, or, when entered by hand, through field checks that stop at the first problem and
 * return its message.
 */
#include "ui/shell/geometry_view.h"

#include <cmath>

#include "base/text.h"
#include "ui/shell/form_values.h"
#include "ui/shell/window_choices.h"

namespace zavo::ui::shell {

using virtual_display::DiagonalMm;
using virtual_display::DimensionsMm;
using virtual_display::DisplayGeometry;
using virtual_display::PixelSize;

bool has_physical_size(const controller::DisplayEntry& display) {
  return display.effective_physical_size.known();
}

DisplayGeometry display_geometry_of(const controller::DisplayEntry& display) {
  DisplayGeometry geometry;
  // An unknown side becomes 0.0, so check `has_physical_size` before using the result as a size.
  geometry.physical = DimensionsMm{display.effective_physical_size.width_mm.value_or(0.0),
                                   display.effective_physical_size.height_mm.value_or(0.0)};
  geometry.native_pixels = PixelSize{display.native_width, display.native_height};
  // Both sides are given here. A ratio is needed only beside a diagonal, which does not fix the
  // sides by itself.
  geometry.aspect_ratio.reset();
  geometry.rotation = display.rotation;
  return geometry;
}

// The result points into `displays`: it is null when no id matches, and it must not be kept once
// the list changes or its lock is released.
const controller::DisplayEntry* find_display(const DisplayList& displays, std::string_view id) {
  for (const auto& display : displays) {
    if (display.id == id) return &display;
  }
  return nullptr;
}

std::string physical_size_unavailable(std::string_view label) {
  return std::string(label) +
         " display physical size is unavailable; choose Manual or reconnect it directly";
}

std::optional<std::size_t> reference_display_index(const QuickAccessWindowModel& window,
                                                   const DisplayList& displays) {
  const auto choice = selected_reference_choice(window);
  if (!choice || !choice->display()) return std::nullopt;
  const std::string& id = choice->display()->id;
  // A stream-only group mirrors no display, so whatever the target list holds cannot clash with
  // the reference.
  if (!window.stream_only_selected()) {
    const auto target = target_choice_id(window, window.target_screen_index());
    if (target && *target == id) return std::nullopt;
  }
  for (std::size_t i = 0; i < displays.size(); ++i) {
    if (displays[i].id == id) return i;
  }
  return std::nullopt;
}

GeometryResult reference_display_geometry(const QuickAccessWindowModel& window,
                                          const DisplayList& displays) {
  // Manual is told apart first because it has no display position and would otherwise read as "not
  // selected".
  if (!window.manual_reference_selected()) {
    const auto index = reference_display_index(window, displays);
    if (!index || *index >= displays.size())
      return std::string("Reference display is not selected");
    const auto& display = displays[*index];
    if (!has_physical_size(display)) return physical_size_unavailable("Reference");
    return display_geometry_of(display);
  }
  // Blank fields are looked for before any field is parsed, so a half-filled form counts as
  // incomplete, not wrong, even when another field already holds nonsense.
  if (trim_unicode_whitespace(window.reference_width_text()).empty() ||
      trim_unicode_whitespace(window.reference_height_text()).empty() ||
      trim_unicode_whitespace(window.reference_diagonal_text()).empty()) {
    return GeometryIncomplete{};
  }
  auto width = parse_positive_whole_number(window.reference_width_text(), "Reference width");
  if (!width) return width.error();
  auto height = parse_positive_whole_number(window.reference_height_text(), "Reference height");
  if (!height) return height.error();
  const auto inches = read_decimal(window.reference_diagonal_text());
  if (!inches) return std::string("Reference diagonal must be a number in inches");
  const double mm = *inches * k_millimetres_per_inch;
  // The limits apply to millimetres: 27 inches gives 685.8 and passes, 0.3 inches gives 7.62 and
  // fails. `isfinite` is needed because NaN compares false with both limits.
  if (!std::isfinite(mm) || mm < 10.0 || mm > 10000.0) {
    return std::string("Reference diagonal must be between 0.4 and 393.7 inches");
  }
  auto ratio = aspect_ratio_from_index(window.reference_ratio_index());
  if (!ratio) return ratio.error();
  auto rotation = rotation_from_direction_index(window.reference_direction_index());
  if (!rotation) return rotation.error();
  DisplayGeometry geometry;
  geometry.physical = DiagonalMm{mm};
  geometry.native_pixels = PixelSize{*width, *height};
  geometry.aspect_ratio = *ratio;
  geometry.rotation = *rotation;
  return geometry;
}

Result<DisplayGeometry> stream_screen_geometry(std::string_view width, std::string_view height,
                                               std::string_view diagonal,
                                               virtual_display::AspectRatio aspect_ratio,
                                               virtual_display::Rotation rotation) {
  const double ratio =
      static_cast<double>(aspect_ratio.width) / static_cast<double>(aspect_ratio.height);
  // The parser wants a refresh text, so a fixed one is passed. It also takes the ratio as an
  // index: 16:9 becomes about 1.778 and then the nearest choice, and the geometry below uses the
  // ratio the form returns, not the argument.
  auto form = parse_stream_screen_form(width, height, diagonal, "60", nearest_ratio_index(ratio),
                                       direction_index_of(rotation));
  if (!form) return fail(form.error());
  // The form can parse without a diagonal, but a geometry cannot be built without one.
  if (!form->diagonal_inches) return fail("Enter a valid diagonal in inches");
  DisplayGeometry geometry;
  geometry.physical = DiagonalMm{*form->diagonal_inches * k_millimetres_per_inch};
  geometry.native_pixels = PixelSize{form->width, form->height};
  geometry.aspect_ratio = form->aspect_ratio;
  geometry.rotation = form->rotation;
  return geometry;
}

}  // namespace zavo::ui::shell
