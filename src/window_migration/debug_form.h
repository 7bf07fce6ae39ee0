#pragma once
// The structural text form of window values in diagnostics: a type name and its fields in
// braces, "RECT { left: 0, top: 0, right: 10, bottom: 10 }".
#include <optional>
#include <string>

#include "base/result.h"
#include "base/text.h"
#include "window_migration/migrated_window.h"

namespace zavo::window_migration {

std::string debug_form(const Rect& rect);
std::string debug_form(const Point& point);
std::string debug_form(const Placement& placement);
std::string debug_form(const NormalAnchor& anchor);
std::string debug_window_handle(platform::WindowHandle window);
inline std::string debug_form(bool value) {
  return value ? "true" : "false";
}

template <class T>
std::string debug_form(const std::optional<T>& value) {
  return value ? "Some(" + debug_form(*value) + ")" : "None";
}

template <class T>
std::string debug_form(const Result<T, std::string>& result) {
  return result ? "Ok(" + debug_form(*result) + ")" : "Err(" + debug_quoted(result.error()) + ")";
}

}  // namespace zavo::window_migration
