#pragma once
// What the tray host shares with the UI: the controller headline and the meter's values, behind
// one lock, and the host window the feeders wake when something changed.
//
// The cell's lock is used even when a holder failed while holding it: the headline and the
// values are plain data, and the tray keeps working with what they hold.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/guarded.h"
#include "platform/platform.h"
#include "platform/window_manager.h"
#include "win32_flyout/meter_glyphs.h"

namespace zavo::win32_flyout {

// What the user asked of the tray.
enum class TrayAction : std::uint8_t { Toggle = 0, Open = 1, Quit = 2 };

// The host window's messages.
inline constexpr std::uint32_t k_wm_tray_icon = platform::k_wm_app + 1;
inline constexpr std::uint32_t k_wm_tray_status = platform::k_wm_app + 2;
inline constexpr std::uint32_t k_wm_tray_toggle = platform::k_wm_app + 3;
inline constexpr std::uint32_t k_wm_tray_menu = platform::k_wm_app + 4;

struct TrayStatus {
  std::string headline = "Stopped";
  MeterValues values;
  // Set while a host listens; the feeders store but post nothing while it is 0.
  platform::WindowHandle host_window = 0;
};

class TrayStatusCell {
 public:
  // A cell whose feeders wake the host through `windows`; without one they only store.
  TrayStatusCell() = default;
  explicit TrayStatusCell(platform::WindowManager& windows) : windows_(&windows) {}
  TrayStatusCell(const TrayStatusCell&) = delete;
  TrayStatusCell& operator=(const TrayStatusCell&) = delete;

  Guarded<TrayStatus>::Lock lock() { return status_.lock(); }
  platform::WindowManager* windows() { return windows_; }

 private:
  platform::WindowManager* windows_ = nullptr;
  Guarded<TrayStatus> status_;
};

// Stores a new controller headline; wakes the host when it changed. Any thread.
void post_tray_status(TrayStatusCell& cell, std::string_view headline);
// Stores new meter values; wakes the host when any changed. Any thread.
void push_meter_values(TrayStatusCell& cell, const MeterValues& values);

}  // namespace zavo::win32_flyout
