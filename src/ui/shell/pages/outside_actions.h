#pragma once
// The controls that leave the program: the project home page, a streaming host's web panel, the
// Windows display settings and the folders of the profiles and of the log, each one start of
// explorer.exe with one argument; and the filling of the diagnostics page.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/platform.h"
#include "ui/shell/core/context.h"
#include "ui/shell/core/ui_loop.h"

namespace zavo::ui::shell {

inline constexpr std::string_view k_project_home_page = "https://github.com/zavo-project/zavo";

// Each starts explorer.exe and does not wait; only a failed start is an error.
Status<> open_project_home_page(platform::Platform& platform);
// The web panel listens one port above the instance's port.
Status<> open_sunshine_web_panel(platform::Platform& platform, std::uint16_t port);
Status<> open_display_settings(platform::Platform& platform);
// The profile folder, with the store file selected once it exists.
Status<> open_profile_folder(platform::Platform& platform);

// The window's handlers of these controls. Each acts only on the UI thread while the window
// exists; a failure is logged as a warning and shown.
void handle_open_project_home_page(const WeakWindow& window, const UiHandlerContext& context);
void handle_open_profile_folder(const WeakWindow& window, const UiHandlerContext& context);
void handle_open_display_settings(const WeakWindow& window, const UiHandlerContext& context);
// Opens the selected group's web panel once its streaming host has started.
void handle_open_sunshine_web_panel(const WeakWindow& window, const UiHandlerContext& context);
void handle_open_log_folder(const WeakWindow& window, const UiHandlerContext& context);
// Fills the diagnostics page and shows it.
void handle_show_diagnostics(const WeakWindow& window, const UiHandlerContext& context);

}  // namespace zavo::ui::shell
