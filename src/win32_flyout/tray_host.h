#pragma once
// The tray host: a hidden window of class `ZavoTrayHostWindow` on the UI thread that owns the
// notification icon, its popup menu and the taskbar meter. It keeps the icon registered through
// shell refusals and Explorer restarts, follows the status cell, and turns every click into a
// `TrayAction` for the action sink; it never touches the quick-access window.
//
// Everything here runs on the UI thread that made the host, but `tray_host_window`, which any
// thread may read.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/platform.h"
#include "platform/tray.h"
#include "platform/window_manager.h"
#include "win32_flyout/taskbar_meter.h"
#include "win32_flyout/tray_icon.h"
#include "win32_flyout/tray_status.h"

namespace zavo::win32_flyout {

inline constexpr const char* k_tray_host_class = "ZavoTrayHostWindow";
inline constexpr const char* k_taskbar_created_message = "TaskbarCreated";
inline constexpr const char* k_tray_open_message = "ZAVO.Tray.Open.v1";
inline constexpr std::uint32_t k_tray_icon_id = 1;
inline constexpr std::uintptr_t k_maintenance_timer = 1;
inline constexpr std::uintptr_t k_meter_timer = 2;
inline constexpr std::uint32_t k_health_check_ms = 5000;
inline constexpr std::uint32_t k_meter_timer_ms = 500;
inline constexpr std::uint32_t k_menu_open = 1;
inline constexpr std::uint32_t k_menu_exit = 2;

using TrayActionSink = std::function<void(TrayAction)>;

struct TrayHost {
  TrayHost(platform::Platform& platform, TrayActionSink sink)
      : platform(platform), sink(std::move(sink)) {}
  // The teardown: `destroy_tray_icon`.
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  platform::Platform& platform;
  TaskbarMeter meter;  // its state and window
  std::shared_ptr<TrayStatusCell> status;
  TrayActionSink sink;
  platform::WindowHandle window = 0;
  platform::IconHandle icon = 0;
  platform::MenuHandle menu = 0;
  std::uint64_t retry_count = 0;  // fast retries already scheduled
  const char* reason = "startup";
  bool registered = false;
  bool recovery_warned = false;
};

// Builds the host, adds the icon, places the meter and starts the meter timer. The error names
// the failed call, or is one of the icon texts; a failed creation leaves nothing behind.
Result<std::unique_ptr<TrayHost>, std::string> create_tray_icon(platform::Platform& platform,
                                                                TrayActionSink sink,
                                                                const SvgRasterizer& rasterize);
void destroy_tray_icon(TrayHost& host);

// A fresh registration of the icon: stops the maintenance timer and tries at once.
void register_tray_icon(TrayHost& host, const char* reason);
// One attempt to add the icon; whether it is registered now.
bool add_tray_icon(TrayHost& host, std::uint64_t attempt);
// Refreshes the tooltip of a registered icon; a refusal starts a new registration.
void update_tray_icon(TrayHost& host, const char* reason);
// Arms the maintenance timer for the next attempt.
void schedule_tray_retry(TrayHost& host);
// The maintenance timer: a health check while registered, the next attempt while not.
void tray_health_check(TrayHost& host);
// The popup menu with its bottom-left corner at (x, y), screen pixels.
void show_tray_menu(TrayHost& host, std::int32_t x, std::int32_t y);

// "ZAVO · " + headline + " · " + what the meter shows.
std::string tray_tooltip_text(std::string_view headline, const MeterValues& values);
// The tooltip as szTip holds it: at most 127 UTF-16 units, then the terminating zero.
std::array<char16_t, platform::k_notify_tip_units> tray_tip_units(std::string_view text);

// The host window's procedure (the class's, for every host window of the window manager).
std::intptr_t tray_host_wndproc(platform::WindowManager& windows, platform::WindowHandle window,
                                std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);

// The running host's window, 0 while none runs. Any thread.
platform::WindowHandle tray_host_window();
// The identifiers of the two registered messages, kept with the window manager as a process
// keeps them; 0 until registered there.
std::uint32_t taskbar_created_message_id(platform::WindowManager& windows);
std::uint32_t tray_open_message_id(platform::WindowManager& windows);
// The open request's identifier, registered on first use and kept: the host and the launch
// broker share it.
Result<std::uint32_t, platform::Win32Error> register_tray_open_message(
    platform::WindowManager& windows);

}  // namespace zavo::win32_flyout
