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
#include "win32_flyout/owned_handles.h"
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

// Made by `create_tray_icon`; its destruction removes the icon, the menu, the window and the
// meter, and silences the status cell's feeders.
class TrayHost {
 public:
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  // The cell the shell feeds with the headline and the meter values; it wakes this host.
  const std::shared_ptr<TrayStatusCell>& status() const { return status_; }
  platform::WindowHandle window() const { return window_.get(); }
  platform::IconHandle icon() const { return icon_.get(); }
  platform::MenuHandle menu() const { return menu_.get(); }
  const TaskbarMeter& meter() const { return meter_; }

 private:
  friend Result<std::unique_ptr<TrayHost>> create_tray_icon(platform::Platform& platform,
                                                            TrayActionSink sink,
                                                            const SvgRasterizer& rasterize);
  friend std::intptr_t tray_host_wndproc(platform::WindowManager& windows,
                                         platform::WindowHandle window, std::uint32_t message,
                                         std::uintptr_t wparam, std::intptr_t lparam);

  TrayHost(platform::Platform& platform, TrayActionSink sink, OwnedWindow window, OwnedIcon icon,
           OwnedMenu menu);

  // A fresh registration of the icon: stops the maintenance timer and tries at once.
  void register_icon(const char* reason);
  // One attempt to add the icon; whether it is registered now.
  bool add_icon(std::uint64_t attempt);
  // Refreshes the tooltip of a registered icon; a refusal starts a new registration.
  void update_icon(const char* reason);
  // Arms the maintenance timer for the next attempt.
  void schedule_retry();
  // The maintenance timer: a health check while registered, the next attempt while not.
  void health_check();
  // The popup menu with its bottom-left corner at (x, y), screen pixels.
  void show_menu(std::int32_t x, std::int32_t y);
  // A message for the host window; false leaves it to the default procedure.
  bool on_message(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
  void on_icon_event(std::uintptr_t wparam, std::intptr_t lparam);

  // Every k_health_check_ms of meter ticks: the window's sharing with other processes, put right
  // when something wrote over it (a no-op where the system shares every window itself).
  void check_sharing();
  std::string meter_and_tooltip();
  platform::NotifyIconData icon_identity() const;
  platform::NotifyIconData icon_data(std::string_view tooltip) const;
  void start_maintenance_timer(std::uint32_t delay_ms, const char* purpose);
  void stop_maintenance_timer();
  void hand_to_sink(TrayAction action);

  platform::Platform& platform_;
  TrayActionSink sink_;
  OwnedWindow window_;
  OwnedIcon icon_;
  OwnedMenu menu_;
  std::shared_ptr<TrayStatusCell> status_;
  std::uint64_t retry_count_ = 0;  // fast retries already scheduled
  std::uint32_t meter_ticks_ = 0;  // since the last sharing check
  const char* reason_ = "startup";
  bool registered_ = false;
  bool recovery_warned_ = false;
  // Declared last, so that it goes first once the destructor's body has run: its window after
  // the host's, and before the cell and the sink are let go.
  TaskbarMeter meter_;
};

// Builds the host, adds the icon, places the meter and starts the meter timer. The error names
// the failed call, or is one of the icon texts; a failed creation leaves nothing behind.
Result<std::unique_ptr<TrayHost>> create_tray_icon(platform::Platform& platform,
                                                   TrayActionSink sink,
                                                   const SvgRasterizer& rasterize);

// "ZAVO · " + headline + " · " + what the meter shows.
std::string tray_tooltip_text(std::string_view headline, const MeterValues& values);
// The tooltip as szTip holds it: at most 127 UTF-16 units, then the terminating zero.
std::array<char16_t, platform::k_notify_tip_units> tray_tip_units(std::string_view text);

// The host window's procedure (the class's, for every host window of the window manager).
std::intptr_t tray_host_wndproc(platform::WindowManager& windows, platform::WindowHandle window,
                                std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);

// The window of the host running on this window manager, 0 while none runs. Any thread.
platform::WindowHandle tray_host_window(platform::WindowManager& windows);
// The identifiers of the two registered messages, kept with the window manager as a process
// keeps them; 0 until registered there.
std::uint32_t taskbar_created_message_id(platform::WindowManager& windows);
std::uint32_t tray_open_message_id(platform::WindowManager& windows);
// The open request's identifier, registered on first use and kept: the host and the launch
// broker share it.
Result<std::uint32_t, platform::Win32Error> register_tray_open_message(
    platform::WindowManager& windows);

}  // namespace zavo::win32_flyout
