/*
 * Puts an icon in the notification area and makes the calls needed to draw it, show its menu and
 * paint a small window, translating the portable structures and integer handles into their Windows
 * types. Win32Tray holds no state of its own: what a create call returns belongs to the caller,
 * who hands it back to delete_object, destroy_icon or destroy_menu. An icon is built in steps,
 * from screen context to pixel section and mask, then to create_icon_indirect and notify_icon.
 * Failures come back as the thread's last error, an HRESULT or a plain false, depending on what
 * the Windows call offers.
 */
#include <windows.h>

#include <shellapi.h>

#include "platform/tray.h"
#include "platform/win32/win32.h"

namespace zavo::platform::win32 {
namespace {

// The portable header repeats these Windows values without including an OS header, so a mismatch
// has to stop the build here. The shell also uses the size to tell which layout of the structure
// it was given.
static_assert(sizeof(NOTIFYICONDATAW) == k_notify_icon_data_size);
// notify_icon copies exactly this many units, so the two arrays must be equally long.
static_assert(sizeof(NOTIFYICONDATAW::szTip) / sizeof(wchar_t) == k_notify_tip_units);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(k_nim_add == NIM_ADD && k_nim_modify == NIM_MODIFY && k_nim_delete == NIM_DELETE &&
              k_nim_setfocus == NIM_SETFOCUS && k_nim_setversion == NIM_SETVERSION);
static_assert(k_nif_message == NIF_MESSAGE && k_nif_icon == NIF_ICON && k_nif_tip == NIF_TIP &&
              k_nif_showtip == NIF_SHOWTIP && k_notifyicon_version_4 == NOTIFYICON_VERSION_4);
static_assert(k_nin_select == NIN_SELECT && k_nin_keyselect == NIN_KEYSELECT &&
              k_wm_contextmenu == WM_CONTEXTMENU);
static_assert(k_mf_string == MF_STRING && k_mf_separator == MF_SEPARATOR &&
              k_tpm_rightbutton == TPM_RIGHTBUTTON && k_tpm_bottomalign == TPM_BOTTOMALIGN &&
              k_tpm_returncmd == TPM_RETURNCMD && k_lwa_colorkey == LWA_COLORKEY);
static_assert(k_bi_rgb == BI_RGB && k_dib_rgb_colors == DIB_RGB_COLORS);

HWND to_hwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(window);
}

template <class Handle>
Handle as(std::uintptr_t handle) {
  return reinterpret_cast<Handle>(handle);
}

// Shell_NotifyIconGetRect exists from Windows 7 on; resolved so the program loads without it.
using GetRectFunction = HRESULT(WINAPI*)(const NOTIFYICONIDENTIFIER*, RECT*);
// The lookup runs once, on first use. The reference LoadLibraryW takes is kept, so the cached
// pointer stays valid; it is null where the export is absent.
GetRectFunction notify_icon_get_rect() {
  static const auto function = reinterpret_cast<GetRectFunction>(reinterpret_cast<void*>(
      GetProcAddress(LoadLibraryW(L"shell32.dll"), "Shell_NotifyIconGetRect")));
  return function;
}

class Win32Tray final : public Tray {
 public:
  // The flags tell the shell which of the callback, icon and tip fields to read, and the window
  // and id together name the icon. Fields not copied here stay zero.
  bool notify_icon(std::uint32_t message, const NotifyIconData& data) override {
    NOTIFYICONDATAW native{};
    native.cbSize = data.size;
    native.hWnd = to_hwnd(data.window);
    native.uID = data.id;
    native.uFlags = data.flags;
    native.uCallbackMessage = data.callback_message;
    native.hIcon = as<HICON>(data.icon);
    // Copies the whole fixed array, so the terminating zero must already be within data.tip.
    for (std::size_t i = 0; i < k_notify_tip_units; ++i) {
      native.szTip[i] = static_cast<wchar_t>(data.tip[i]);
    }
    native.uVersion = data.version;
    return Shell_NotifyIconW(message, &native) != FALSE;
  }

  // Finds the icon by the same window and id pair it was added with. A system without the call
  // reports E_NOTIMPL, which callers can handle like any other failed HRESULT.
  Result<ScreenRect, HResult> notify_icon_rect(WindowHandle window, std::uint32_t id) override {
    const auto function = notify_icon_get_rect();
    if (function == nullptr) return fail(static_cast<HResult>(E_NOTIMPL));
    NOTIFYICONIDENTIFIER identifier{};
    identifier.cbSize = sizeof identifier;
    identifier.hWnd = to_hwnd(window);
    identifier.uID = id;
    RECT rect{};
    const HRESULT result = function(&identifier, &rect);
    if (FAILED(result)) return fail(static_cast<HResult>(result));
    return ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
  }

  DeviceContext screen_device_context() override {
    return reinterpret_cast<DeviceContext>(GetDC(nullptr));
  }
  // Balances screen_device_context: the null window here must match the one given to GetDC, and
  // the release belongs on the same thread.
  void release_screen_device_context(DeviceContext context) override {
    ReleaseDC(nullptr, as<HDC>(context));
  }

  // The returned pixel pointer refers to memory owned by the bitmap and dies with it in
  // delete_object. A negative height in the header makes the first row the top one. Header fields
  // not copied stay zero, which BI_RGB allows for the image size.
  Result<DibSection, Win32Error> create_dib_section(DeviceContext context,
                                                    const BitmapInfoHeader& header,
                                                    std::uint32_t usage) override {
    BITMAPINFO info{};
    info.bmiHeader.biSize = header.size;
    info.bmiHeader.biWidth = header.width;
    info.bmiHeader.biHeight = header.height;
    info.bmiHeader.biPlanes = header.planes;
    info.bmiHeader.biBitCount = header.bit_count;
    info.bmiHeader.biCompression = header.compression;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(as<HDC>(context), &info, usage, &bits, nullptr, 0);
    if (bitmap == nullptr) return fail(system_error());
    return DibSection{reinterpret_cast<BitmapHandle>(bitmap), static_cast<std::uint32_t*>(bits)};
  }

  // Rows in bits are padded to 16 bits: at 1 bit per pixel, a 20 pixel wide row takes 4 bytes, not
  // 3. The span must cover height such rows, since CreateBitmap receives no length.
  Result<BitmapHandle, Win32Error> create_bitmap(std::int32_t width, std::int32_t height,
                                                 std::uint32_t planes, std::uint32_t bits_per_pixel,
                                                 std::span<const std::uint8_t> bits) override {
    HBITMAP bitmap = CreateBitmap(width, height, planes, bits_per_pixel, bits.data());
    if (bitmap == nullptr) return fail(system_error());
    return reinterpret_cast<BitmapHandle>(bitmap);
  }

  // Windows copies both bitmaps into the icon, so the caller still owns info.mask and info.color
  // and deletes them afterwards.
  Result<IconHandle, Win32Error> create_icon_indirect(const IconInfo& info) override {
    ICONINFO native{};
    native.fIcon = info.icon ? TRUE : FALSE;
    native.xHotspot = info.hotspot_x;
    native.yHotspot = info.hotspot_y;
    native.hbmMask = as<HBITMAP>(info.mask);
    native.hbmColor = as<HBITMAP>(info.color);
    HICON icon = CreateIconIndirect(&native);
    if (icon == nullptr) return fail(system_error());
    return reinterpret_cast<IconHandle>(icon);
  }

  // Serves bitmaps and brushes alike. Deletion fails while the object is still selected into a
  // device context.
  bool delete_object(std::uintptr_t object) override {
    return DeleteObject(as<HGDIOBJ>(object)) != FALSE;
  }
  bool destroy_icon(IconHandle icon) override { return DestroyIcon(as<HICON>(icon)) != FALSE; }

  Result<MenuHandle, Win32Error> create_popup_menu() override {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return fail(system_error());
    return reinterpret_cast<MenuHandle>(menu);
  }

  // A separator has no text, so it gets a null item; otherwise the converted string lives until
  // the call has returned.
  Status<Win32Error> append_menu(MenuHandle menu, std::uint32_t flags, std::uintptr_t id,
                                 std::string_view text) override {
    const std::wstring wide = to_wide(text);
    const wchar_t* item = (flags & MF_SEPARATOR) != 0 ? nullptr : wide.c_str();
    if (!AppendMenuW(as<HMENU>(menu), flags, id, item)) return fail(system_error());
    return {};
  }

  bool destroy_menu(MenuHandle menu) override { return DestroyMenu(as<HMENU>(menu)) != FALSE; }

  // Blocks in a modal loop that keeps dispatching messages, so window procedures can run before it
  // returns. With TPM_RETURNCMD the result is the chosen item's id, and 0 means that nothing was
  // chosen or the call failed.
  std::uint32_t track_popup_menu(MenuHandle menu, std::uint32_t flags, std::int32_t x,
                                 std::int32_t y, WindowHandle owner) override {
    return static_cast<std::uint32_t>(
        TrackPopupMenu(as<HMENU>(menu), flags, x, y, 0, to_hwnd(owner), nullptr));
  }

  // The flags decide whether key, alpha or both apply; the window must have the WS_EX_LAYERED
  // style.
  Status<Win32Error> set_layered_window_attributes(WindowHandle window, ColorRef key,
                                                   std::uint8_t alpha,
                                                   std::uint32_t flags) override {
    if (!SetLayeredWindowAttributes(to_hwnd(window), key, alpha, flags)) {
      return fail(system_error());
    }
    return {};
  }

  bool invalidate_window(WindowHandle window, bool erase) override {
    return InvalidateRect(to_hwnd(window), nullptr, erase ? TRUE : FALSE) != FALSE;
  }

  // To be called while handling WM_PAINT. BeginPaint clears the update region, without which
  // Windows would keep sending WM_PAINT; the context is valid only during draw.
  void paint(WindowHandle window, const std::function<void(DeviceContext)>& draw) override {
    PAINTSTRUCT paint{};
    HDC context = BeginPaint(to_hwnd(window), &paint);
    if (context != nullptr) draw(reinterpret_cast<DeviceContext>(context));
    EndPaint(to_hwnd(window), &paint);
  }

  BrushHandle create_solid_brush(ColorRef color) override {
    return reinterpret_cast<BrushHandle>(CreateSolidBrush(color));
  }

  // The right and bottom edges are left out: {0, 0, 10, 10} fills pixels 0 to 9 each way.
  bool fill_rect(DeviceContext context, const ScreenRect& rect, BrushHandle brush) override {
    const RECT native{rect.left, rect.top, rect.right, rect.bottom};
    return FillRect(as<HDC>(context), &native, as<HBRUSH>(brush)) != 0;
  }
};

}  // namespace

Tray& tray() {
  static Win32Tray instance;
  return instance;
}

}  // namespace zavo::platform::win32
