#pragma once
// The notification area and the drawing the tray needs: the notification icon
// (Shell_NotifyIconW, Shell_NotifyIconGetRect), an icon made from pixels, the popup menu, and the
// colour-keyed painting of a layered window. Handles are the raw Windows ones; 0 is none.
//
// Thread safety: every member may be called from any thread; the menu and the painting act on
// windows of the calling thread.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "platform/errors.h"
#include "platform/screen_geometry.h"
#include "platform/window_manager.h"

namespace zavo::platform {

using IconHandle = std::uintptr_t;     // HICON
using BitmapHandle = std::uintptr_t;   // HBITMAP
using MenuHandle = std::uintptr_t;     // HMENU
using DeviceContext = std::uintptr_t;  // HDC
using BrushHandle = std::uintptr_t;    // HBRUSH
using ColorRef = std::uint32_t;        // COLORREF: 0x00BBGGRR

constexpr ColorRef rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return ColorRef{red} | ColorRef{green} << 8 | ColorRef{blue} << 16;
}

// Shell_NotifyIconW messages, flags and versions.
inline constexpr std::uint32_t k_nim_add = 0;
inline constexpr std::uint32_t k_nim_modify = 1;
inline constexpr std::uint32_t k_nim_delete = 2;
inline constexpr std::uint32_t k_nim_setfocus = 3;
inline constexpr std::uint32_t k_nim_setversion = 4;
inline constexpr std::uint32_t k_nif_message = 0x01;
inline constexpr std::uint32_t k_nif_icon = 0x02;
inline constexpr std::uint32_t k_nif_tip = 0x04;
inline constexpr std::uint32_t k_nif_showtip = 0x80;
inline constexpr std::uint32_t k_notifyicon_version_4 = 4;
// cbSize of the full NOTIFYICONDATAW of 64-bit Windows.
inline constexpr std::uint32_t k_notify_icon_data_size = 976;
// szTip, in UTF-16 units with its terminating zero.
inline constexpr std::size_t k_notify_tip_units = 128;

// Notification icon events (the low word of the callback's lParam under version 4).
inline constexpr std::uint32_t k_nin_select = 0x0400;
inline constexpr std::uint32_t k_nin_keyselect = 0x0401;
inline constexpr std::uint32_t k_wm_contextmenu = 0x007B;

// NOTIFYICONDATAW, the fields the tray sends; no GUID.
struct NotifyIconData {
  std::uint32_t size = k_notify_icon_data_size;
  WindowHandle window = 0;
  std::uint32_t id = 0;
  std::uint32_t flags = 0;
  std::uint32_t callback_message = 0;
  IconHandle icon = 0;
  std::array<char16_t, k_notify_tip_units> tip{};
  std::uint32_t version = 0;  // uVersion, for NIM_SETVERSION
  friend bool operator==(const NotifyIconData&, const NotifyIconData&) = default;
};

// BITMAPINFOHEADER.
struct BitmapInfoHeader {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: the rows run top-down
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 32;
  std::uint32_t compression = 0;  // BI_RGB
};
inline constexpr std::uint32_t k_bi_rgb = 0;
inline constexpr std::uint32_t k_dib_rgb_colors = 0;

// CreateDIBSection's bitmap and its pixel storage (null when it has none).
struct DibSection {
  BitmapHandle bitmap = 0;
  std::uint32_t* pixels = nullptr;
};

// ICONINFO.
struct IconInfo {
  bool icon = true;
  std::uint32_t hotspot_x = 0;
  std::uint32_t hotspot_y = 0;
  BitmapHandle mask = 0;
  BitmapHandle color = 0;
};

// AppendMenuW flags and TrackPopupMenu flags.
inline constexpr std::uint32_t k_mf_string = 0x0000;
inline constexpr std::uint32_t k_mf_separator = 0x0800;
inline constexpr std::uint32_t k_tpm_rightbutton = 0x0002;
inline constexpr std::uint32_t k_tpm_bottomalign = 0x0020;
inline constexpr std::uint32_t k_tpm_returncmd = 0x0100;

// SetLayeredWindowAttributes.
inline constexpr std::uint32_t k_lwa_colorkey = 0x1;

class Tray {
 public:
  virtual ~Tray() = default;

  // Shell_NotifyIconW(message, data): whether the shell took it.
  virtual bool notify_icon(std::uint32_t message, const NotifyIconData& data) = 0;
  // Shell_NotifyIconGetRect for the icon of (window, id): its screen rectangle.
  virtual Result<ScreenRect, HResult> notify_icon_rect(WindowHandle window, std::uint32_t id) = 0;

  // GetDC(nullptr) and ReleaseDC: the screen's device context, 0 when none is given.
  virtual DeviceContext screen_device_context() = 0;
  virtual void release_screen_device_context(DeviceContext context) = 0;
  // CreateDIBSection(context, header, usage).
  virtual Result<DibSection, Win32Error> create_dib_section(DeviceContext context,
                                                            const BitmapInfoHeader& header,
                                                            std::uint32_t usage) = 0;
  // CreateBitmap(width, height, planes, bits per pixel, bits).
  virtual Result<BitmapHandle, Win32Error> create_bitmap(std::int32_t width, std::int32_t height,
                                                         std::uint32_t planes,
                                                         std::uint32_t bits_per_pixel,
                                                         std::span<const std::uint8_t> bits) = 0;
  // CreateIconIndirect; the bitmaps stay the caller's.
  virtual Result<IconHandle, Win32Error> create_icon_indirect(const IconInfo& info) = 0;
  // DeleteObject (a bitmap or a brush), DestroyIcon.
  virtual bool delete_object(std::uintptr_t object) = 0;
  virtual bool destroy_icon(IconHandle icon) = 0;

  // CreatePopupMenu, AppendMenuW (text ignored for a separator), DestroyMenu.
  virtual Result<MenuHandle, Win32Error> create_popup_menu() = 0;
  virtual Status<Win32Error> append_menu(MenuHandle menu, std::uint32_t flags, std::uintptr_t id,
                                         std::string_view text) = 0;
  virtual bool destroy_menu(MenuHandle menu) = 0;
  // TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr) with k_tpm_returncmd: the chosen
  // command, 0 when the menu was dismissed.
  virtual std::uint32_t track_popup_menu(MenuHandle menu, std::uint32_t flags, std::int32_t x,
                                         std::int32_t y, WindowHandle owner) = 0;

  // SetLayeredWindowAttributes(window, key, alpha, flags).
  virtual Status<Win32Error> set_layered_window_attributes(WindowHandle window, ColorRef key,
                                                           std::uint8_t alpha,
                                                           std::uint32_t flags) = 0;
  // InvalidateRect(window, nullptr, erase).
  virtual bool invalidate_window(WindowHandle window, bool erase) = 0;
  // BeginPaint, `draw` with the paint context, EndPaint. Called from the window's WM_PAINT.
  virtual void paint(WindowHandle window, const std::function<void(DeviceContext)>& draw) = 0;
  // CreateSolidBrush (0 on failure), FillRect.
  virtual BrushHandle create_solid_brush(ColorRef color) = 0;
  virtual bool fill_rect(DeviceContext context, const ScreenRect& rect, BrushHandle brush) = 0;
};

}  // namespace zavo::platform
