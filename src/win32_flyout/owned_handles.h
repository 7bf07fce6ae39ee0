#pragma once
// Owners for the window-manager and tray objects the tray host makes: each destroys what it holds
// when it goes, so a creation that fails half-way needs no clean-up of its own. Same thread rules
// as the handle's: the thread that made it destroys it.
#include <utility>

#include "platform/tray.h"
#include "platform/window_manager.h"

namespace zavo::win32_flyout {

// One handle and the call that destroys it; 0 holds nothing. Move-only.
template <typename Handle, typename Destroy>
class Owned {
 public:
  Owned() = default;
  Owned(Handle handle, Destroy destroy) : handle_(handle), destroy_(std::move(destroy)) {}
  Owned(Owned&& other) noexcept : handle_(other.release()), destroy_(std::move(other.destroy_)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      destroy_ = std::move(other.destroy_);
      handle_ = other.release();
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != 0; }
  Handle release() { return std::exchange(handle_, Handle{}); }
  void reset() {
    if (handle_ != 0) destroy_(std::exchange(handle_, Handle{}));
  }

 private:
  Handle handle_{};
  Destroy destroy_{};
};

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
