#pragma once
// The simulated notification area and tray drawing. A test sets up the taskbar ("Shell_TrayWnd"
// with its "TrayNotifyWnd" child, foreign windows of the window manager) with its geometry, DPI
// and awareness; restarts Explorer (the icons go, a new taskbar comes and "TaskbarCreated" is
// broadcast); answers the icon's rectangle and the popup menu; and reads back a log of every
// notification call, the menus, the layered attributes and what each paint filled.
//
// The shell answers only while a taskbar runs: NIM_ADD refuses an icon it already shows, the
// other messages an icon it does not. Bitmaps, brushes, icons, menus and screen device
// contexts are counted while they live, so a test can see that nothing was left behind.
// Painting is not queued: `deliver_paint` runs a window's WM_PAINT when it was invalidated.
//
// Fault operations: the constants below, one per call (the code is ignored where the call
// answers only yes or no).
//
// Thread safety: every member may be called from any thread.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/faults.h"
#include "platform/tray.h"

namespace zavo::platform::sim {

class Machine;

inline constexpr FaultOperation k_fault_nim_add{"Tray.Shell_NotifyIconW.NIM_ADD"};
inline constexpr FaultOperation k_fault_nim_modify{"Tray.Shell_NotifyIconW.NIM_MODIFY"};
inline constexpr FaultOperation k_fault_nim_delete{"Tray.Shell_NotifyIconW.NIM_DELETE"};
inline constexpr FaultOperation k_fault_nim_setversion{"Tray.Shell_NotifyIconW.NIM_SETVERSION"};
inline constexpr FaultOperation k_fault_notify_icon_get_rect{"Tray.Shell_NotifyIconGetRect"};
// GetDC answers 0 when it "fails".
inline constexpr FaultOperation k_fault_get_dc{"Tray.GetDC"};
inline constexpr FaultOperation k_fault_create_dib_section{"Tray.CreateDIBSection"};
inline constexpr FaultOperation k_fault_create_bitmap{"Tray.CreateBitmap"};
inline constexpr FaultOperation k_fault_create_icon_indirect{"Tray.CreateIconIndirect"};
inline constexpr FaultOperation k_fault_create_popup_menu{"Tray.CreatePopupMenu"};
inline constexpr FaultOperation k_fault_append_menu{"Tray.AppendMenuW"};
inline constexpr FaultOperation k_fault_set_layered_window_attributes{
    "Tray.SetLayeredWindowAttributes"};

// The taskbar a test sets up. The notification area spans from `notify_left` to the taskbar's
// right edge, screen coordinates.
struct SimTaskbar {
  ScreenRect rect{0, 1040, 1920, 1080};
  std::int32_t notify_left = 1700;
  std::uint32_t dpi = 96;
  DpiAwarenessContext dpi_awareness = -4;  // per-monitor aware (v2)
  bool notification_area = true;           // whether "TrayNotifyWnd" exists
};

struct SimNotifyCall {
  std::uint32_t message = 0;
  NotifyIconData data;
  bool accepted = false;
};

struct SimMenuItem {
  std::uint32_t flags = 0;
  std::uintptr_t id = 0;
  std::string text;
  friend bool operator==(const SimMenuItem&, const SimMenuItem&) = default;
};

struct SimMenuTrack {
  MenuHandle menu = 0;
  std::uint32_t flags = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  WindowHandle owner = 0;
  friend bool operator==(const SimMenuTrack&, const SimMenuTrack&) = default;
};

struct SimFill {
  ScreenRect rect;
  ColorRef color = 0;
  friend bool operator==(const SimFill&, const SimFill&) = default;
};

struct SimLayered {
  ColorRef key = 0;
  std::uint8_t alpha = 0;
  std::uint32_t flags = 0;
  friend bool operator==(const SimLayered&, const SimLayered&) = default;
};

class SimTray final : public Tray {
 public:
  explicit SimTray(Machine& machine);
  SimTray(const SimTray&) = delete;
  SimTray& operator=(const SimTray&) = delete;

  bool notify_icon(std::uint32_t message, const NotifyIconData& data) override;
  Result<ScreenRect, HResult> notify_icon_rect(WindowHandle window, std::uint32_t id) override;
  DeviceContext screen_device_context() override;
  void release_screen_device_context(DeviceContext context) override;
  Result<DibSection, Win32Error> create_dib_section(DeviceContext context,
                                                    const BitmapInfoHeader& header,
                                                    std::uint32_t usage) override;
  Result<BitmapHandle, Win32Error> create_bitmap(std::int32_t width, std::int32_t height,
                                                 std::uint32_t planes, std::uint32_t bits_per_pixel,
                                                 std::span<const std::uint8_t> bits) override;
  Result<IconHandle, Win32Error> create_icon_indirect(const IconInfo& info) override;
  bool delete_object(std::uintptr_t object) override;
  bool destroy_icon(IconHandle icon) override;
  Result<MenuHandle, Win32Error> create_popup_menu() override;
  Status<Win32Error> append_menu(MenuHandle menu, std::uint32_t flags, std::uintptr_t id,
                                 std::string_view text) override;
  bool destroy_menu(MenuHandle menu) override;
  std::uint32_t track_popup_menu(MenuHandle menu, std::uint32_t flags, std::int32_t x,
                                 std::int32_t y, WindowHandle owner) override;
  Status<Win32Error> set_layered_window_attributes(WindowHandle window, ColorRef key,
                                                   std::uint8_t alpha,
                                                   std::uint32_t flags) override;
  bool invalidate_window(WindowHandle window, bool erase) override;
  void paint(WindowHandle window, const std::function<void(DeviceContext)>& draw) override;
  BrushHandle create_solid_brush(ColorRef color) override;
  bool fill_rect(DeviceContext context, const ScreenRect& rect, BrushHandle brush) override;

  // The taskbar: replaces the one running (its windows vanish), without a broadcast. Returns
  // the new "Shell_TrayWnd".
  WindowHandle set_up_taskbar(const SimTaskbar& taskbar);
  // Explorer ends and starts again with the same taskbar: every icon goes, the taskbar windows
  // are made anew and "TaskbarCreated" is sent to every top-level window of this process.
  WindowHandle restart_explorer();
  // The running "Shell_TrayWnd" and "TrayNotifyWnd"; 0 when none runs.
  WindowHandle taskbar();
  WindowHandle notification_area();

  // What Shell_NotifyIconGetRect answers for any icon the shell shows; none: it fails.
  void set_icon_rect(std::optional<ScreenRect> rect);
  // The command the next TrackPopupMenu returns (once); 0, a dismissed menu, otherwise.
  void choose_menu_command(std::uint32_t command);
  // A DIB section made from now on has no pixel storage, or has it again.
  void set_dib_without_storage(bool without);

  std::vector<SimNotifyCall> notify_calls();
  // The icon the shell shows for (window, id), as last added or modified.
  std::optional<NotifyIconData> shown_icon(WindowHandle window, std::uint32_t id);
  std::vector<SimMenuItem> menu_items(MenuHandle menu);
  std::vector<SimMenuTrack> menu_tracks();
  // The pixels of the colour bitmap an icon was made from, as they were at CreateIconIndirect.
  std::vector<std::uint32_t> icon_pixels(IconHandle icon);
  std::optional<SimLayered> layered(WindowHandle window);
  // How often the window was invalidated.
  std::uint64_t invalidations(WindowHandle window);
  // Runs the window's WM_PAINT through the window manager, on the calling thread, when the
  // window was invalidated since its last paint or never painted; whether it ran.
  bool deliver_paint(WindowHandle window);
  // What the window's last paint filled, in order; how many paints it had.
  std::vector<SimFill> last_paint(WindowHandle window);
  std::uint64_t paints(WindowHandle window);
  // Bitmaps, brushes, icons, menus and screen device contexts alive now.
  std::size_t live_objects();

 private:
  enum class Kind { Bitmap, Brush, Icon, Menu, ScreenContext, PaintContext };
  struct Object {
    Kind kind = Kind::Bitmap;
    std::vector<std::uint32_t> pixels;  // a DIB section's storage, or an icon's copy
    ColorRef color = 0;                 // a brush
    std::vector<SimMenuItem> items;     // a menu
    WindowHandle window = 0;            // a paint context's window
  };
  struct Canvas {
    bool invalid = false;
    std::uint64_t invalidations = 0;
    std::uint64_t paints = 0;
    std::vector<SimFill> fills;
    std::optional<SimLayered> layered;
  };
  static Object object_of(Kind kind);
  std::uintptr_t add(Object object);
  WindowHandle make_taskbar();

  Machine& machine_;
  Faults& faults_;
  std::mutex mutex_;
  std::uintptr_t next_handle_ = 0x50000;
  std::map<std::uintptr_t, Object> objects_;
  std::map<WindowHandle, Canvas> canvases_;
  std::map<std::pair<WindowHandle, std::uint32_t>, NotifyIconData> icons_;
  std::vector<SimNotifyCall> calls_;
  std::vector<SimMenuTrack> tracks_;
  std::deque<std::uint32_t> menu_choices_;
  std::optional<ScreenRect> icon_rect_;
  bool dib_without_storage_ = false;
  SimTaskbar taskbar_setup_;
  WindowHandle taskbar_ = 0;
  WindowHandle notification_area_ = 0;
};

// The machine's tray, published in every process's Platform.
SimTray& attach_tray(Machine& machine);

}  // namespace zavo::platform::sim
