#pragma once
// How the user has the desktop drawn: the apps' light or dark setting and the accent colour,
// and a notice when the colour set changes.
//
// Thread safety: the reads may be called from any thread; a watch calls back on the thread
// that made it.
#include <cstdint>
#include <functional>
#include <memory>

#include "base/result.h"
#include "platform/errors.h"

namespace zavo::platform {

inline constexpr const char* k_personalize_key =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const char* k_apps_use_light_theme = "AppsUseLightTheme";
inline constexpr const char* k_system_uses_light_theme = "SystemUsesLightTheme";
inline constexpr const char* k_dwm_key = "Software\\Microsoft\\Windows\\DWM";
inline constexpr const char* k_accent_color = "AccentColor";

// Ends the watch when dropped.
class AppearanceWatch {
 public:
  virtual ~AppearanceWatch() = default;
};

class Appearance {
 public:
  virtual ~Appearance() = default;
  // RegGetValueW(HKEY_CURRENT_USER, k_personalize_key, "AppsUseLightTheme", DWORD): 0 means
  // dark apps; ERROR_FILE_NOT_FOUND when the system has no such setting.
  virtual Result<std::uint32_t, Win32Error> apps_use_light_theme() = 0;
  // RegGetValueW(HKEY_CURRENT_USER, k_personalize_key, "SystemUsesLightTheme", DWORD): the
  // taskbar's and the shell's setting, 0 for dark.
  virtual Result<std::uint32_t, Win32Error> system_uses_light_theme() = 0;
  // RegGetValueW(HKEY_CURRENT_USER, k_dwm_key, "AccentColor", DWORD): 0xAABBGGRR.
  virtual Result<std::uint32_t, Win32Error> accent_color() = 0;
  // Calls `changed` whenever the system announces a new colour set (WM_SETTINGCHANGE with
  // "ImmersiveColorSet"), on the calling thread, which must dispatch window messages.
  virtual Result<std::unique_ptr<AppearanceWatch>, Win32Error> watch_color_set(
      std::function<void()> changed) = 0;
};

}  // namespace zavo::platform
