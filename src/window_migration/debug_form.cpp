/*
 * Builds the diagnostic text of window values by joining strings; a record calls the overloads of
 * its nested points, rectangles and flags, so a value reads the same inside a record as on its
 * own.
 */
#include "window_migration/debug_form.h"

namespace zavo::window_migration {

std::string debug_form(const Rect& rect) {
  return rect_debug_form(rect.left, rect.top, rect.right, rect.bottom);
}

std::string debug_form(const Point& point) {
  return "POINT { x: " + to_decimal(point.x) + ", y: " + to_decimal(point.y) + " }";
}

std::string debug_form(const Placement& placement) {
  return "WINDOWPLACEMENT { length: " + to_decimal(placement.length) +
         ", flags: WINDOWPLACEMENT_FLAGS(" + to_decimal(placement.flags) +
         "), showCmd: " + to_decimal(placement.show_command) +
         ", ptMinPosition: " + debug_form(placement.min_position) +
         ", ptMaxPosition: " + debug_form(placement.max_position) +
         ", rcNormalPosition: " + debug_form(placement.normal_position) + " }";
}

std::string debug_form(const NormalAnchor& anchor) {
  // The display id is free text and goes through debug_quoted, which sets it apart from the field
  // names around it.
  return "NormalAnchor { display_id: " + debug_quoted(anchor.display_id) +
         ", origin: " + debug_form(anchor.origin) + ", defaulted: " + debug_form(anchor.defaulted) +
         " }";
}

std::string debug_window_handle(platform::WindowHandle window) {
  return "HWND(" + hex_lower(static_cast<std::uint64_t>(window)) + ")";
}

}  // namespace zavo::window_migration
