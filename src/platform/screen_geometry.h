#pragma once
// Points and rectangles of the virtual screen, as every family carries them: a rectangle has the
// layout of a RECT, right and bottom exclusive.
#include <cstdint>

namespace zavo::platform {

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  // right <= left or bottom <= top.
  constexpr bool empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

}  // namespace zavo::platform
