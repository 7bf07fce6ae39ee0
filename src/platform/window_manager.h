#pragma once
// Windows and their messages: window classes, windows, each thread's message queue, timers, and
// the wait for kernel events or queue input. Handles and message values are the raw Windows
// ones; a window belongs to the thread that created it, and only that thread destroys it,
// retrieves its messages and runs its procedure.
//
// Thread safety: every member may be called from any thread; the queue calls act on the calling
// thread's queue.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "base/result.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/input.h"
#include "platform/kernel_objects.h"

namespace zavo::platform {

using WindowHandle = std::uintptr_t;  // HWND; 0 is none
using ModuleHandle = std::uintptr_t;  // HMODULE

// The window procedure: window, message, wParam, lParam; returns the LRESULT.
using WindowProcedure =
    std::function<std::intptr_t(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t)>;

// Messages.
inline constexpr std::uint32_t k_wm_null = 0x0000;
inline constexpr std::uint32_t k_wm_create = 0x0001;
inline constexpr std::uint32_t k_wm_destroy = 0x0002;
inline constexpr std::uint32_t k_wm_close = 0x0010;
inline constexpr std::uint32_t k_wm_quit = 0x0012;
inline constexpr std::uint32_t k_wm_displaychange = 0x007E;
inline constexpr std::uint32_t k_wm_input = 0x00FF;
inline constexpr std::uint32_t k_wm_keyfirst = 0x0100;
inline constexpr std::uint32_t k_wm_keylast = 0x0109;
inline constexpr std::uint32_t k_wm_timer = 0x0113;
inline constexpr std::uint32_t k_wm_mousefirst = 0x0200;
inline constexpr std::uint32_t k_wm_mousemove = 0x0200;
inline constexpr std::uint32_t k_wm_mouselast = 0x020E;
inline constexpr std::uint32_t k_wm_paint = 0x000F;
inline constexpr std::uint32_t k_wm_erasebkgnd = 0x0014;
inline constexpr std::uint32_t k_wm_mouseactivate = 0x0021;
inline constexpr std::uint32_t k_wm_ncdestroy = 0x0082;
inline constexpr std::uint32_t k_wm_lbuttonup = 0x0202;
inline constexpr std::uint32_t k_wm_rbuttonup = 0x0205;
inline constexpr std::uint32_t k_wm_user = 0x0400;
inline constexpr std::uint32_t k_wm_app = 0x8000;
// WM_MOUSEACTIVATE's answer that keeps the window from being activated.
inline constexpr std::intptr_t k_ma_noactivate = 3;

// Class and window styles.
inline constexpr std::uint32_t k_cs_vredraw = 0x0001;
inline constexpr std::uint32_t k_cs_hredraw = 0x0002;
inline constexpr std::uint32_t k_ws_popup = 0x80000000;
inline constexpr std::uint32_t k_ws_child = 0x40000000;
inline constexpr std::uint32_t k_ws_ex_topmost = 0x00000008;
inline constexpr std::uint32_t k_ws_ex_toolwindow = 0x00000080;
inline constexpr std::uint32_t k_ws_ex_appwindow = 0x00040000;
inline constexpr std::uint32_t k_ws_ex_layered = 0x00080000;
inline constexpr std::uint32_t k_ws_ex_noactivate = 0x08000000;

// ShowWindow commands, and the show commands of a placement.
inline constexpr std::int32_t k_sw_hide = 0;
inline constexpr std::int32_t k_sw_shownormal = 1;
inline constexpr std::int32_t k_sw_showminimized = 2;
inline constexpr std::int32_t k_sw_showmaximized = 3;
inline constexpr std::int32_t k_sw_shownoactivate = 4;
inline constexpr std::int32_t k_sw_show = 5;
inline constexpr std::int32_t k_sw_minimize = 6;
inline constexpr std::int32_t k_sw_showminnoactive = 7;
inline constexpr std::int32_t k_sw_showna = 8;
inline constexpr std::int32_t k_sw_restore = 9;
inline constexpr std::int32_t k_sw_showdefault = 10;
inline constexpr std::int32_t k_sw_forceminimize = 11;

// SetWindowPos flags.
inline constexpr std::uint32_t k_swp_nosize = 0x0001;
inline constexpr std::uint32_t k_swp_nomove = 0x0002;
inline constexpr std::uint32_t k_swp_nozorder = 0x0004;
inline constexpr std::uint32_t k_swp_noactivate = 0x0010;
inline constexpr std::uint32_t k_swp_showwindow = 0x0040;
inline constexpr std::uint32_t k_swp_noownerzorder = 0x0200;
inline constexpr std::uint32_t k_swp_asyncwindowpos = 0x4000;

// MonitorFromRect and MonitorFromWindow.
inline constexpr std::uint32_t k_monitor_defaulttonull = 0;
inline constexpr std::uint32_t k_monitor_defaulttoprimary = 1;
inline constexpr std::uint32_t k_monitor_defaulttonearest = 2;
inline constexpr std::uint32_t k_monitorinfof_primary = 1;
// cbSize of MONITORINFO and of MONITORINFOEXW, which adds the device name.
inline constexpr std::uint32_t k_monitor_info_size = 40;
inline constexpr std::uint32_t k_monitor_info_ex_size = 104;

// DwmGetWindowAttribute(DWMWA_CLOAKED): why a window is cloaked; 0 is not cloaked.
inline constexpr std::uint32_t k_dwm_cloaked_app = 0x1;
inline constexpr std::uint32_t k_dwm_cloaked_shell = 0x2;
inline constexpr std::uint32_t k_dwm_cloaked_inherited = 0x4;
// DwmSetWindowAttribute(DWMWA_WINDOW_CORNER_PREFERENCE) values.
inline constexpr std::uint32_t k_dwmwcp_default = 0;
inline constexpr std::uint32_t k_dwmwcp_donotround = 1;
inline constexpr std::uint32_t k_dwmwcp_round = 2;
inline constexpr std::uint32_t k_dwmwcp_roundsmall = 3;

// PeekMessageW.
inline constexpr std::uint32_t k_pm_noremove = 0x0000;
inline constexpr std::uint32_t k_pm_remove = 0x0001;

// MsgWaitForMultipleObjectsEx: wake mask bits and flags.
inline constexpr std::uint32_t k_qs_key = 0x0001;
inline constexpr std::uint32_t k_qs_mousemove = 0x0002;
inline constexpr std::uint32_t k_qs_mousebutton = 0x0004;
inline constexpr std::uint32_t k_qs_postmessage = 0x0008;
inline constexpr std::uint32_t k_qs_timer = 0x0010;
inline constexpr std::uint32_t k_qs_paint = 0x0020;
inline constexpr std::uint32_t k_qs_sendmessage = 0x0040;
inline constexpr std::uint32_t k_qs_hotkey = 0x0080;
inline constexpr std::uint32_t k_qs_rawinput = 0x0400;
inline constexpr std::uint32_t k_qs_touch = 0x0800;
inline constexpr std::uint32_t k_qs_pointer = 0x1000;
inline constexpr std::uint32_t k_qs_allinput = 0x1CFF;
inline constexpr std::uint32_t k_mwmo_inputavailable = 0x0004;

// Window manager errors.
inline constexpr Win32Error k_error_invalid_window_handle = 1400;
inline constexpr Win32Error k_error_cannot_find_wnd_class = 1407;
inline constexpr Win32Error k_error_class_already_exists = 1410;
inline constexpr Win32Error k_error_class_does_not_exist = 1411;
inline constexpr Win32Error k_error_class_has_windows = 1412;

using MonitorHandle = std::uintptr_t;  // HMONITOR; 0 is none
// DPI_AWARENESS_CONTEXT; 0 is none (a failed call).
using DpiAwarenessContext = std::intptr_t;

// SetWindowPos's insert-after handle that puts a window at the top of the Z order.
inline constexpr WindowHandle k_hwnd_top = 0;

// ChangeWindowMessageFilterEx actions.
inline constexpr std::uint32_t k_msgflt_allow = 1;

// The longest process image path QueryFullProcessImageNameW is given room for.
inline constexpr std::size_t k_image_name_units = 32768;

// WINDOWPLACEMENT. The normal rectangle is in workspace coordinates, or in screen coordinates
// for a window with WS_EX_TOOLWINDOW.
struct WindowPlacement {
  std::uint32_t length = 0;
  std::uint32_t flags = 0;
  std::uint32_t show_command = 0;
  ScreenPoint min_position;
  ScreenPoint max_position;
  ScreenRect normal_position;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// GetMonitorInfoW's MONITORINFO, without its size.
struct MonitorInfo {
  ScreenRect monitor;
  ScreenRect work;
  std::uint32_t flags = 0;
  // The display's GDI device name ("\\.\DISPLAY1") when the extended record was asked for
  // (size k_monitor_info_ex_size); empty otherwise.
  std::string device = {};
  friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

// GetWindowThreadProcessId: the creating thread (0 for no window) and the owning process.
struct WindowThreadProcess {
  std::uint32_t thread_id = 0;
  std::uint32_t process_id = 0;
  friend bool operator==(const WindowThreadProcess&, const WindowThreadProcess&) = default;
};

// RegisterClassW's WNDCLASSW, without icon, cursor, background brush, menu or extra bytes.
struct WindowClass {
  std::string name;
  std::uint32_t style = 0;
  WindowProcedure procedure;
  ModuleHandle module = 0;
};

// CreateWindowExW's arguments, without menu or creation parameter.
struct WindowCreation {
  std::uint32_t ex_style = 0;
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  WindowHandle parent = 0;
  ModuleHandle module = 0;
};

// A retrieved MSG.
struct WindowMessage {
  WindowHandle window = 0;
  std::uint32_t message = 0;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
  friend bool operator==(const WindowMessage&, const WindowMessage&) = default;
};

// What ended a MsgWaitForMultipleObjectsEx: object `index` (WAIT_OBJECT_0 + index), queue input
// (WAIT_OBJECT_0 + count), or the time-out.
struct MessageWait {
  enum class Kind { Object, Input, Timeout };
  Kind kind = Kind::Timeout;
  std::size_t index = 0;
  friend bool operator==(const MessageWait&, const MessageWait&) = default;
};

class WindowManager {
 public:
  virtual ~WindowManager() = default;

  // GetModuleHandleW(nullptr): the program's own module.
  virtual Result<ModuleHandle, Win32Error> module_handle() = 0;
  // RegisterClassW; k_error_class_already_exists for a name this module registered already.
  virtual Status<Win32Error> register_class(const WindowClass& window_class) = 0;
  // UnregisterClassW; k_error_class_has_windows while a window of the class exists.
  virtual Status<Win32Error> unregister_class(std::string_view name, ModuleHandle module) = 0;
  // CreateWindowExW. The window belongs to the calling thread.
  virtual Result<WindowHandle, Win32Error> create_window(const WindowCreation& creation) = 0;
  // ShowWindow; whether the window was visible before.
  virtual bool show_window(WindowHandle window, std::int32_t command) = 0;
  // DestroyWindow: the procedure gets WM_DESTROY before the call returns. Only the owning
  // thread may destroy a window (k_error_access_denied otherwise).
  virtual Status<Win32Error> destroy_window(WindowHandle window) = 0;
  // PostMessageW; window 0 posts to the calling thread's queue.
  virtual Status<Win32Error> post_message(WindowHandle window, std::uint32_t message,
                                          std::uintptr_t wparam, std::intptr_t lparam) = 0;
  // PostQuitMessage: WM_QUIT with `exit_code` once the thread's posted messages are taken.
  virtual void post_quit_message(std::int32_t exit_code) = 0;
  // PeekMessageW(window, first, last, remove) on the calling thread's queue; window 0 means
  // every window of the thread and its thread messages, first = last = 0 every message.
  // Messages sent to the thread's windows are delivered to their procedures first.
  virtual std::optional<WindowMessage> peek_message(WindowHandle window, std::uint32_t first,
                                                    std::uint32_t last, std::uint32_t remove) = 0;
  // TranslateMessage; whether it posted a character message.
  virtual bool translate_message(const WindowMessage& message) = 0;
  // DispatchMessageW: the window's procedure, on the calling thread.
  virtual std::intptr_t dispatch_message(const WindowMessage& message) = 0;
  // DefWindowProcW: WM_CLOSE destroys the window; anything else gives 0 here.
  virtual std::intptr_t default_window_procedure(WindowHandle window, std::uint32_t message,
                                                 std::uintptr_t wparam, std::intptr_t lparam) = 0;
  // MsgWaitForMultipleObjectsEx(events, timeout, wake_mask, flags): returns when one of the
  // events is signalled (an auto-reset event is taken) or the calling thread's queue has input
  // of the mask: new input, or with k_mwmo_inputavailable any input already queued.
  virtual Result<MessageWait, Win32Error> wait_for_events_or_input(std::span<Event* const> events,
                                                                   std::optional<Duration> timeout,
                                                                   std::uint32_t wake_mask,
                                                                   std::uint32_t flags) = 0;
  // SetTimer(window, id, elapse, no callback): WM_TIMER every `elapse_ms` on the window's
  // thread; returns the timer's id (a new one for window 0).
  virtual Result<std::uintptr_t, Win32Error> set_timer(WindowHandle window, std::uintptr_t id,
                                                       std::uint32_t elapse_ms) = 0;
  // KillTimer.
  virtual Status<Win32Error> kill_timer(WindowHandle window, std::uintptr_t id) = 0;

  // Any top-level window, this process's or another's. A call that reports failure carries
  // the thread's last error as it stood, which may be 0.
  // IsWindow, IsIconic, IsZoomed.
  virtual bool is_window(WindowHandle window) = 0;
  virtual bool is_iconic(WindowHandle window) = 0;
  virtual bool is_zoomed(WindowHandle window) = 0;
  virtual WindowThreadProcess window_thread_process_id(WindowHandle window) = 0;
  // GetClassNameW into `buffer`: the call's return value (units copied, without the
  // terminating zero; 0 on failure). The units are raw UTF-16, unpaired surrogates included.
  virtual std::int32_t class_name(WindowHandle window, std::span<char16_t> buffer) = 0;
  // GetWindowTextW into `buffer`, the same way. For a window of another process it reads the
  // caption the system keeps, so a hung window answers too.
  virtual std::int32_t window_text(WindowHandle window, std::span<char16_t> buffer) = 0;
  // GetWindowRect: the outer rectangle, screen coordinates.
  virtual Result<ScreenRect, Win32Error> window_rect(WindowHandle window) = 0;
  // GetWindowPlacement with `length` in the structure it fills.
  virtual Result<WindowPlacement, Win32Error> window_placement(WindowHandle window,
                                                               std::uint32_t length) = 0;
  // SetWindowPos. With k_swp_asyncwindowpos the request is posted to the window's thread and
  // the call returns before it is handled.
  virtual Status<Win32Error> set_window_pos(WindowHandle window, WindowHandle insert_after,
                                            std::int32_t x, std::int32_t y, std::int32_t width,
                                            std::int32_t height, std::uint32_t flags) = 0;
  // MonitorFromRect, MonitorFromWindow; 0 when k_monitor_defaulttonull finds none.
  virtual MonitorHandle monitor_from_rect(const ScreenRect& rect, std::uint32_t flags) = 0;
  virtual MonitorHandle monitor_from_window(WindowHandle window, std::uint32_t flags) = 0;
  // GetMonitorInfoW with `size` as the structure's cbSize.
  virtual Result<MonitorInfo, Win32Error> monitor_info(MonitorHandle monitor,
                                                       std::uint32_t size) = 0;
  // GetDpiForWindow; 0 for no window.
  virtual std::uint32_t dpi_for_window(WindowHandle window) = 0;
  // IsWindowVisible.
  virtual bool is_window_visible(WindowHandle window) = 0;
  // GetDesktopWindow, GetShellWindow (0 when no shell runs).
  virtual WindowHandle desktop_window() = 0;
  virtual WindowHandle shell_window() = 0;
  // GetWindowLongPtrW(GWL_EXSTYLE); 0 for no window.
  virtual std::uint32_t window_ex_style(WindowHandle window) = 0;
  // DwmGetWindowAttribute(DWMWA_CLOAKED) into a 4-byte value: the k_dwm_cloaked_* bits.
  virtual Result<std::uint32_t, HResult> window_cloaked(WindowHandle window) = 0;
  // DwmGetWindowAttribute(DWMWA_EXTENDED_FRAME_BOUNDS): the visible frame, screen coordinates.
  virtual Result<ScreenRect, HResult> extended_frame_bounds(WindowHandle window) = 0;
  // DwmSetWindowAttribute(DWMWA_WINDOW_CORNER_PREFERENCE) with a k_dwmwcp_* value; systems
  // before Windows 11 refuse it.
  virtual Status<HResult> set_window_corner_preference(WindowHandle window,
                                                       std::uint32_t preference) = 0;
  // SetWindowPlacement; `placement.length` goes into the structure as it stands. The normal
  // rectangle is in workspace coordinates, as GetWindowPlacement gives it.
  virtual Status<Win32Error> set_window_placement(WindowHandle window,
                                                  const WindowPlacement& placement) = 0;
  // ShowWindowAsync: the command is posted to the window's thread; whether it was posted.
  virtual bool show_window_async(WindowHandle window, std::int32_t command) = 0;
  // EnumWindows: `visit` is called for each top-level window in Z order, topmost first, and
  // returns false to stop. Fails when EnumWindows returns FALSE, which a stopped enumeration
  // does too, with the last error as it stood.
  virtual Status<Win32Error> enumerate_windows(const std::function<bool(WindowHandle)>& visit) = 0;
  // EnumChildWindows: `visit` is called for each descendant window of `parent` and returns false
  // to stop. The call's result says nothing (a window without children gives FALSE too): it
  // fails only when a last error was set.
  virtual Status<Win32Error> enumerate_child_windows(
      WindowHandle parent, const std::function<bool(WindowHandle)>& visit) = 0;
  // OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION), QueryFullProcessImageNameW into a buffer of
  // k_image_name_units, CloseHandle (its failure ignored): the image's full path as raw UTF-16,
  // or the error of the open or the query.
  virtual Result<std::u16string, Win32Error> process_image_name(std::uint32_t process_id) = 0;
  // WindowFromPoint; GetAncestor(GA_ROOT). 0 for none.
  virtual WindowHandle window_from_point(ScreenPoint point) = 0;
  virtual WindowHandle root_ancestor(WindowHandle window) = 0;

  // RegisterWindowMessageW: the message's identifier (0xC000 to 0xFFFF), the same for the same
  // name in every process.
  virtual Result<std::uint32_t, Win32Error> register_window_message(std::string_view name) = 0;
  // FindWindowW(class, no title) and FindWindowExW(parent, child after, class, no title): 0
  // when none is found.
  virtual WindowHandle find_window(std::string_view class_name) = 0;
  virtual WindowHandle find_window_ex(WindowHandle parent, WindowHandle child_after,
                                      std::string_view class_name) = 0;
  // GetParent: the parent of a child window; 0 for none.
  virtual WindowHandle parent_window(WindowHandle window) = 0;
  // GetClientRect: the client area, in client coordinates (left and top 0).
  virtual Result<ScreenRect, Win32Error> client_rect(WindowHandle window) = 0;
  // ScreenToClient: the point in the window's client coordinates.
  virtual Result<ScreenPoint, Win32Error> screen_to_client(WindowHandle window,
                                                           ScreenPoint point) = 0;
  // SetForegroundWindow: whether the window was brought to the foreground.
  virtual bool set_foreground_window(WindowHandle window) = 0;
  // ChangeWindowMessageFilterEx(window, message, action, nullptr).
  virtual Status<Win32Error> allow_message(WindowHandle window, std::uint32_t message,
                                           std::uint32_t action) = 0;
  // GetWindowDpiAwarenessContext, and SetThreadDpiAwarenessContext, which gives the calling
  // thread's previous context (0 on failure).
  virtual DpiAwarenessContext window_dpi_awareness_context(WindowHandle window) = 0;
  virtual DpiAwarenessContext set_thread_dpi_awareness_context(DpiAwarenessContext context) = 0;

  // For an event loop that does not pump the calling thread's queue itself: `notice` is called,
  // from whichever thread queues it, when input arrives for this thread (a posted or sent
  // message, WM_QUIT, a timer come due, a hook call waiting for the thread to pump). After a
  // notice the next one comes only once the thread has looked at its queue again (a peek), so
  // the loop pumps with one retrieval pass per notice. It runs with no lock of the window manager
  // held and must not block. An empty `notice` removes it. False where the backend has no such
  // notice: on Windows the UI toolkit's own dispatcher pumps the real queue.
  virtual bool set_input_queued_notice(std::function<void()> notice) = 0;

  // Lets the processes that run beside this one find this top-level window of the calling
  // process by its class (find_window), learn its process (window_thread_process_id) and post
  // it registered messages, until the window is destroyed. On Windows every top-level window of
  // the session is found that way already; a backend whose processes each run a window manager
  // of their own shares the window through named objects. Called again for a shared window, it
  // puts the sharing right when something else wrote over it.
  virtual Status<Win32Error> share_window(WindowHandle window) = 0;

  // What a caller keeps once for this window manager, one value of each type, made on first
  // use and kept while the window manager lives: on Windows a process has one window manager,
  // so these are the process's registered classes and message identifiers. Any thread.
  template <class T>
  T& kept() {
    std::lock_guard<std::mutex> held(kept_mutex_);
    std::shared_ptr<void>& slot = kept_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  std::mutex kept_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> kept_;
};

}  // namespace zavo::platform
