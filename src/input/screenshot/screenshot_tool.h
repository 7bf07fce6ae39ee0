#pragma once
// Whether a screen capture tool has the screen: a switched input desktop, or the overlay window
// of one of the two system capture tools. Every failure to look makes the answer undetermined;
// none of it prints.
#include <optional>
#include <string>

#include "input/screenshot/screenshot_release.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/window_manager.h"

namespace zavo::input {

// The desktop's name up to its first zero, read into 256 units; none when the read fails, the
// name is empty or it fills the buffer without a zero.
std::optional<std::u16string> desktop_name(platform::Input& input, platform::DesktopHandle desktop);

// Another desktop with the input counts as an active tool; else the overlay search decides.
ToolState screenshot_tool_state(platform::Platform& platform);

// The overlay window found last on this thread is tried first; then the top-level windows and
// the children of the visible ones.
ToolState find_screenshot_overlay(platform::WindowManager& windows);

ToolState is_screenshot_tool_window(platform::WindowManager& windows,
                                    platform::WindowHandle window);

}  // namespace zavo::input
