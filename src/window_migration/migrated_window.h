#pragma once
// The record of one window that a migration took over, and the display anchor of its saved
// normal rectangle.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/window_manager.h"

namespace zavo::window_migration {

using Rect = platform::ScreenRect;
using Point = platform::ScreenPoint;
using Placement = platform::WindowPlacement;

// `value` as a screen coordinate, or none when it leaves the 32-bit range.
inline std::optional<std::int32_t> checked_coordinate(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// a - b as a screen coordinate, or none when it leaves the 32-bit range.
inline std::optional<std::int32_t> checked_difference(std::int32_t a, std::int32_t b) {
  return checked_coordinate(std::int64_t{a} - b);
}

// Where a saved normal rectangle is anchored: the display that held it (empty when none did)
// and that display's monitor corner written in the rectangle's own coordinates.
struct NormalAnchor {
  std::string display_id;
  Point origin;
  bool defaulted = false;  // placed by the default placement, or held by no display
  friend bool operator==(const NormalAnchor&, const NormalAnchor&) = default;
};

// One active display as window placement sees it; screen coordinates.
struct DisplayWorkArea {
  std::string display_id;
  Rect monitor;
  Rect work;
  bool primary = false;
  friend bool operator==(const DisplayWorkArea&, const DisplayWorkArea&) = default;
};

struct MigratedWindow {
  std::string class_name;
  std::optional<NormalAnchor> normal_anchor;
  platform::WindowHandle hwnd = 0;
  Rect saved_outer;                     // GetWindowRect when taken
  std::optional<Rect> default_monitor;  // the monitor a defaulted placement lands on
  // Where it was put to wait while its target was gone (its outer rectangle); none otherwise.
  std::optional<Rect> parked_at;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  Placement saved_placement;  // its normal rectangle is the saved normal rectangle
  bool tool_window = false;   // WS_EX_TOOLWINDOW: the placement is in screen coordinates
  bool was_maximized = false;
  bool moved = false;
  friend bool operator==(const MigratedWindow&, const MigratedWindow&) = default;
};

}  // namespace zavo::window_migration
