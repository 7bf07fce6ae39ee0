/*
 * Reads the theme and accent colour settings from the current user's registry and reports changes
 * through a callback. Each getter does a fresh registry read, so nothing is cached here. A watch
 * owns a hidden window whose procedure runs the callback when Windows broadcasts a colour change;
 * the callback carries no values, so its receiver calls the getters again. The thread that creates
 * a watch must pump messages and must also be the one to destroy it.
 */
#include <windows.h>

#include <utility>

#include "platform/appearance.h"
#include "platform/win32/win32.h"

namespace zavo::platform::win32 {

namespace {

// The type filter makes a value of another registry type fail rather than be misread. A missing
// key or value also comes back as an error code.
Result<std::uint32_t, Win32Error> read_user_dword(const char* key, const char* value) {
  DWORD data = 0;
  DWORD size = sizeof(data);
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, to_wide(key).c_str(), to_wide(value).c_str(),
                   RRF_RT_REG_DWORD, nullptr, &data, &size);
  if (status != ERROR_SUCCESS) return fail(static_cast<Win32Error>(status));
  return static_cast<std::uint32_t>(data);
}

constexpr wchar_t k_watch_class[] = L"ZAVO.AppearanceWatch";

// A hidden top-level window: broadcasts of WM_SETTINGCHANGE reach top-level windows only.
class ColorSetWatch final : public AppearanceWatch {
 public:
  explicit ColorSetWatch(std::function<void()> changed) : changed_(std::move(changed)) {}
  ~ColorSetWatch() override {
    if (window_) DestroyWindow(window_);
  }

  Win32Error open() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &ColorSetWatch::procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = k_watch_class;
    // The class stays registered after a watch is gone, so a later watch in the same process meets
    // this error and carries on.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return GetLastError();
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, k_watch_class, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, instance, this);
    return window_ ? ERROR_SUCCESS : GetLastError();
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      // This message arrives while CreateWindowExW is still running. Storing the pointer lets
      // later messages find their object, so the object must keep its address; watch_color_set
      // moves only the unique_ptr.
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_SETTINGCHANGE && lparam != 0 &&
               lstrcmpW(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0) {
      auto* watch = reinterpret_cast<ColorSetWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (watch && watch->changed_) watch->changed_();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  std::function<void()> changed_;
  HWND window_ = nullptr;
};

class Win32Appearance final : public Appearance {
 public:
  Result<std::uint32_t, Win32Error> apps_use_light_theme() override {
    return read_user_dword(k_personalize_key, k_apps_use_light_theme);
  }
  Result<std::uint32_t, Win32Error> system_uses_light_theme() override {
    return read_user_dword(k_personalize_key, k_system_uses_light_theme);
  }
  Result<std::uint32_t, Win32Error> accent_color() override {
    return read_user_dword(k_dwm_key, k_accent_color);
  }
  Result<std::unique_ptr<AppearanceWatch>, Win32Error> watch_color_set(
      std::function<void()> changed) override {
    auto watch = std::make_unique<ColorSetWatch>(std::move(changed));
    if (const Win32Error error = watch->open(); error != ERROR_SUCCESS) return fail(error);
    return std::unique_ptr<AppearanceWatch>(std::move(watch));
  }
};

}  // namespace

Appearance& appearance() {
  static Win32Appearance instance;
  return instance;
}

}  // namespace zavo::platform::win32
