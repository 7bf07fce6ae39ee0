#pragma once
// An active 60 Hz display covering a desktop rectangle, for the tests that lay out screens.
#include "display/display_info.h"
#include "platform/window_manager.h"

namespace zavo::fixtures {

inline display::DisplayInfo display_at(const platform::ScreenRect& rect) {
  display::DisplayInfo display;
  display.left = rect.left;
  display.top = rect.top;
  display.right = rect.right;
  display.bottom = rect.bottom;
  display.refresh_numerator = 60;
  display.refresh_denominator = 1;
  return display;
}

}  // namespace zavo::fixtures
