#pragma once
// Owners for the window-manager and tray objects the tray host makes: each destroys what it holds
// when it goes, so a creation that fails half-way needs no clean-up of its own. Same thread rules
// as the handle's: the thread that made it destroys it.
#include "base/owned.h"
#include "platform/tray.h"
#include "platform/window_manager.h"

namespace zavo::win32_flyout {

struct DestroyWindow {
  platform::WindowManager* windows = nullptr;
  void operator()(platform::WindowHandle window) const { (void)windows->destroy_window(window); }
};
struct DestroyIcon {
  platform::Tray* tray = nullptr;
  void operator()(platform::IconHandle icon) const { (void)tray->destroy_icon(icon); }
};
struct DestroyMenu {
  platform::Tray* tray = nullptr;
  void operator()(platform::MenuHandle menu) const { (void)tray->destroy_menu(menu); }
};

using OwnedWindow = Owned<platform::WindowHandle, DestroyWindow>;
using OwnedIcon = Owned<platform::IconHandle, DestroyIcon>;
using OwnedMenu = Owned<platform::MenuHandle, DestroyMenu>;

inline OwnedWindow own_window(platform::WindowManager& windows, platform::WindowHandle window) {
  return {window, DestroyWindow{&windows}};
}
inline OwnedIcon own_icon(platform::Tray& tray, platform::IconHandle icon) {
  return {icon, DestroyIcon{&tray}};
}
inline OwnedMenu own_menu(platform::Tray& tray, platform::MenuHandle menu) {
  return {menu, DestroyMenu{&tray}};
}

}  // namespace zavo::win32_flyout
