#pragma once
// The move of one taken window from the physical target onto the virtual display. A window keeps
// its offset from the target's top-left corner, pinned inside the virtual display and shrunk to
// it when larger; a maximized one is restored, placed there and maximized again.
#include <cstdint>
#include <string>

#include "base/result.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "window_migration/migrated_window.h"

namespace zavo::window_migration {

// Sets `moved` unless the window is gone; an error leaves the window where the move stopped.
Status<std::string> move_window_to_virtual(platform::Platform& platform, MigratedWindow& window,
                                           const Rect& target, const Rect& source);

// The new top-left corner of a `width` x `height` rectangle at (left, top).
Result<Point, std::string> map_window_origin(const MigratedWindow& window, std::int32_t left,
                                             std::int32_t top, std::int32_t width,
                                             std::int32_t height, std::int32_t target_left,
                                             std::int32_t target_top, const Rect& source);

// `outer` carried onto the virtual display.
Result<Rect, std::string> virtual_window_rect(const MigratedWindow& window, const Rect& outer,
                                              std::int32_t target_left, std::int32_t target_top,
                                              const Rect& source);

Status<platform::Win32Error> set_window_pos_async(platform::Platform& platform,
                                                  platform::WindowHandle window, std::int32_t x,
                                                  std::int32_t y, std::int32_t width,
                                                  std::int32_t height);

}  // namespace zavo::window_migration
