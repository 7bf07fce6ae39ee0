#pragma once
// The primitives every window move shares: whether a saved handle still names the window that
// was taken, reads that name the window in their errors, bounded waits that confirm an
// asynchronous change, the alignment of a normal rectangle, and the texts that describe where a
// window really is. None of them changes the record; the waits and the alignment block the
// calling thread for at most their deadlines.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/platform.h"
#include "window_migration/migrated_window.h"

namespace zavo::window_migration {

// The flags of every SetWindowPos of window migration: SWP_NOZORDER | SWP_NOACTIVATE |
// SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS.
inline constexpr std::uint32_t k_move_flags = 0x4214;

bool is_same_window(platform::Platform& platform, const MigratedWindow& window);
// The window's class name; empty when it cannot be read.
std::string read_window_class(platform::Platform& platform, platform::WindowHandle window);
// "; program notepad.exe, window \"Notes\"": the program that owns the window (its executable's
// file name, "unknown" when the process cannot be read) and the window's title, so that a user
// can find a window that stopped a start.
std::string window_owner_text(platform::Platform& platform, const MigratedWindow& window);
Result<Rect, std::string> read_window_rect(platform::Platform& platform,
                                           const MigratedWindow& window);
Result<Placement, std::string> read_window_placement(platform::Platform& platform,
                                                     const MigratedWindow& window);
// "{message} (pid N, class C, maximized=true|false)".
std::string with_window_context(std::string_view message, const MigratedWindow& window);
// "{message}{Windows error text} (pid N, ...)".
std::string with_window_error(std::string_view message, platform::Win32Error code,
                              const MigratedWindow& window);

// Each wait polls every 20 ms for 1.5 s. A window that is gone or replaced ends it with true,
// as does its condition, which is tested before the deadline.
bool wait_for_window_monitor(platform::Platform& platform, const MigratedWindow& window,
                             const Rect& rect);
bool wait_for_outer_rect(platform::Platform& platform, const MigratedWindow& window,
                         const Rect& rect);
bool wait_for_normal_rect(platform::Platform& platform, const MigratedWindow& window,
                          const Rect& rect);
bool wait_until_not_minimized(platform::Platform& platform, const MigratedWindow& window);
bool wait_for_maximized_state(platform::Platform& platform, const MigratedWindow& window,
                              bool maximized);

// Moves the window until its placement's normal rectangle is `wanted`: at most three moves.
Status<std::string> align_normal_rect(platform::Platform& platform, const MigratedWindow& window,
                                      const Rect& wanted);

// Where a window that missed `target` really is, with the window's context.
std::string placement_mismatch_error(platform::Platform& platform, const MigratedWindow& window,
                                     std::string_view message, const Rect& target);

// One DEBUG record, module "windows", describing the window at `stage`.
void log_window_state(platform::Platform& platform, std::string_view stage,
                      const MigratedWindow& window, const std::optional<Rect>& target);

}  // namespace zavo::window_migration
