#pragma once
// Readable points and rectangles in failure messages.
#include <ostream>

#include "platform/screen_geometry.h"

namespace zavo::platform {

inline void PrintTo(const ScreenPoint& point, std::ostream* out) {
  *out << "(" << point.x << ", " << point.y << ")";
}

inline void PrintTo(const ScreenRect& rect, std::ostream* out) {
  *out << "(" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << ")";
}

}  // namespace zavo::platform
