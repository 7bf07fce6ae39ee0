/*
 * Carries window management calls over to Windows and routes messages of registered classes back
 * to the portable procedures. Each class registered here gets the same native procedure, which
 * looks up the real one by class atom in a process-wide registry; register_class fills that
 * registry and unregister_class empties it. Messages travel from peek_message through
 * translate_message and dispatch_message to that lookup, and wait_for_events_or_input lets a
 * thread sleep until input or a kernel object is ready. The remaining methods query or move
 * windows and monitors, converting handles, rectangles and error codes on the way.
 */
#include <windows.h>

#include <dwmapi.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/text.h"
#include "platform/win32/win32.h"

namespace zavo::platform::win32 {
namespace {

// The portable constants are passed to Windows unconverted in the methods below, so each must
// equal the SDK's value; these checks turn a difference into a build error.
static_assert(k_wm_destroy == WM_DESTROY && k_wm_close == WM_CLOSE && k_wm_quit == WM_QUIT);
static_assert(k_wm_timer == WM_TIMER && k_wm_displaychange == WM_DISPLAYCHANGE);
static_assert(k_ws_popup == WS_POPUP && k_ws_ex_topmost == WS_EX_TOPMOST);
static_assert(k_ws_ex_toolwindow == WS_EX_TOOLWINDOW && k_ws_ex_noactivate == WS_EX_NOACTIVATE);
static_assert(k_cs_hredraw == CS_HREDRAW && k_cs_vredraw == CS_VREDRAW);
static_assert(k_qs_allinput == QS_ALLINPUT && k_mwmo_inputavailable == MWMO_INPUTAVAILABLE);
static_assert(k_pm_remove == PM_REMOVE && k_sw_show == SW_SHOW);
static_assert(k_sw_shownormal == SW_SHOWNORMAL && k_sw_showminimized == SW_SHOWMINIMIZED &&
              k_sw_showmaximized == SW_SHOWMAXIMIZED);
static_assert(k_swp_nozorder == SWP_NOZORDER && k_swp_noactivate == SWP_NOACTIVATE &&
              k_swp_noownerzorder == SWP_NOOWNERZORDER &&
              k_swp_asyncwindowpos == SWP_ASYNCWINDOWPOS && k_swp_nosize == SWP_NOSIZE &&
              k_swp_nomove == SWP_NOMOVE);
static_assert(k_monitor_defaulttonull == MONITOR_DEFAULTTONULL &&
              k_monitor_defaulttonearest == MONITOR_DEFAULTTONEAREST &&
              k_monitorinfof_primary == MONITORINFOF_PRIMARY);
// Both structures carry their own size as a field, and the callers of window_placement and
// monitor_info supply it as a number, so the layouts are pinned here.
static_assert(sizeof(WINDOWPLACEMENT) == 44 && sizeof(MONITORINFO) == 40);
static_assert(k_ws_ex_appwindow == WS_EX_APPWINDOW && k_sw_restore == SW_RESTORE &&
              k_sw_hide == SW_HIDE && k_sw_minimize == SW_MINIMIZE &&
              k_sw_shownoactivate == SW_SHOWNOACTIVATE &&
              k_sw_showminnoactive == SW_SHOWMINNOACTIVE && k_sw_showna == SW_SHOWNA &&
              k_sw_showdefault == SW_SHOWDEFAULT && k_sw_forceminimize == SW_FORCEMINIMIZE);
static_assert(DWMWA_CLOAKED == 14);
static_assert(k_wm_paint == WM_PAINT && k_wm_erasebkgnd == WM_ERASEBKGND &&
              k_wm_mouseactivate == WM_MOUSEACTIVATE && k_wm_ncdestroy == WM_NCDESTROY &&
              k_wm_lbuttonup == WM_LBUTTONUP && k_wm_rbuttonup == WM_RBUTTONUP &&
              k_wm_app == WM_APP && k_ma_noactivate == MA_NOACTIVATE);
static_assert(k_ws_child == WS_CHILD && k_ws_ex_layered == WS_EX_LAYERED &&
              k_swp_showwindow == SWP_SHOWWINDOW && k_msgflt_allow == MSGFLT_ALLOW);

HWND to_hwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(window);
}

ScreenRect from_rect(const RECT& rect) {
  return {rect.left, rect.top, rect.right, rect.bottom};
}

ScreenPoint from_point(const POINT& point) {
  return {point.x, point.y};
}

// The per-thread DPI awareness calls exist from Windows 10 1607 on; without them there is
// nothing to switch.
using GetWindowDpiAwarenessContextFunction = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
using SetThreadDpiAwarenessContextFunction = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
// Looks up a user32 export that may be absent, giving null in that case. The module is already
// loaded because this code calls user32 directly, so GetModuleHandleW suffices and no reference
// needs releasing. The step through void* avoids a direct cast between unrelated function types.
template <class Function>
Function user32_function(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// GetDpiForWindow exists from Windows 10 1607 on.
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
// Resolved once on the first call and cached, null included, so later calls cost no lookup.
GetDpiForWindowFunction get_dpi_for_window() {
  static const auto function = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  return function;
}

// Rebuilds the native message from the four fields peek_message keeps. The time and cursor
// position are not carried along and stay zero.
MSG to_msg(const WindowMessage& message) {
  MSG msg{};
  msg.hwnd = to_hwnd(message.window);
  msg.message = message.message;
  msg.wParam = message.wparam;
  msg.lParam = message.lparam;
  return msg;
}

// Every class shares one window procedure, which finds the core's procedure by the class atom.
class Procedures {
 public:
  // Both maps change under one lock, so a lookup never meets a half-made entry. Adding an atom
  // again replaces its procedure, while a call already running keeps the old one through its
  // shared pointer.
  void add(ATOM atom, std::string key, WindowProcedure procedure) {
    std::lock_guard<std::mutex> held(mutex_);
    by_atom_[atom] = std::make_shared<WindowProcedure>(std::move(procedure));
    atoms_[std::move(key)] = atom;
  }
  // Goes from name to atom and then drops both entries. An unknown name is ignored.
  void remove(const std::string& key) {
    std::lock_guard<std::mutex> held(mutex_);
    auto found = atoms_.find(key);
    if (found == atoms_.end()) return;
    by_atom_.erase(found->second);
    atoms_.erase(found);
  }
  // Returns a shared pointer rather than a reference, so the procedure outlives a remove that
  // happens while it runs. The lock is released before the caller invokes it, which lets a
  // procedure register classes or trigger further messages without deadlocking on this
  // non-recursive mutex.
  std::shared_ptr<WindowProcedure> find(ATOM atom) {
    std::lock_guard<std::mutex> held(mutex_);
    auto found = by_atom_.find(atom);
    return found == by_atom_.end() ? nullptr : found->second;
  }

 private:
  std::mutex mutex_;
  // What each message lookup uses; atoms_ serves only to find the atom again when a class is
  // removed by name.
  std::map<ATOM, std::shared_ptr<WindowProcedure>> by_atom_;
  std::map<std::string, ATOM> atoms_;  // by folded class name
};

Procedures& procedures() {
  static Procedures registry;
  return registry;
}

// Runs on the thread that owns the window, for each message sent or dispatched to it. GCW_ATOM
// yields the same atom RegisterClassW returned, which is the registry key. A class without an
// entry falls back to the default handling, so its messages still get a valid answer.
LRESULT CALLBACK shared_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto atom = static_cast<ATOM>(GetClassLongPtrW(window, GCW_ATOM));
  auto procedure = procedures().find(atom);
  if (!procedure) return DefWindowProcW(window, message, wparam, lparam);
  return (*procedure)(reinterpret_cast<WindowHandle>(window), message, wparam, lparam);
}

// The enumeration callback of EnumWindows and EnumChildWindows: the core's visitor.
BOOL CALLBACK visit_window(HWND window, LPARAM context) {
  const auto& visit = *reinterpret_cast<const std::function<bool(WindowHandle)>*>(context);
  return visit(reinterpret_cast<WindowHandle>(window)) ? TRUE : FALSE;
}

class Win32WindowManager final : public WindowManager {
 public:
  // A null name means the executable's own module. No reference is taken, so the handle must not
  // be freed.
  Result<ModuleHandle, Win32Error> module_handle() override {
    HMODULE module = GetModuleHandleW(nullptr);
    if (module == nullptr) return fail(system_error());
    return reinterpret_cast<ModuleHandle>(module);
  }

  // Registers the shared procedure with Windows and the caller's own procedure with the registry.
  // The name only has to live for the call, as Windows keeps the class under its atom.
  Status<Win32Error> register_class(const WindowClass& window_class) override {
    const std::wstring name = to_wide(window_class.name);
    WNDCLASSW definition{};
    definition.style = window_class.style;
    definition.lpfnWndProc = shared_window_procedure;
    definition.hInstance = reinterpret_cast<HINSTANCE>(window_class.module);
    definition.lpszClassName = name.c_str();
    // The procedure must be known before the first message of a window arrives.
    std::lock_guard<std::mutex> held(register_mutex_);
    // The lock spans both the Windows call and the registry update. Otherwise another thread could
    // unregister a class, have its atom reused here, and then remove the entry just added for the
    // new class.
    const ATOM atom = RegisterClassW(&definition);
    if (atom == 0) return fail(system_error());
    // Windows compares class names without regard to case, so the key is folded: a class
    // registered as "Panel" is also found when unregistered as "PANEL".
    procedures().add(atom, ascii_lowercase(window_class.name), window_class.procedure);
    return {};
  }

  // Windows refuses while a window of the class still exists. The registry entry is therefore
  // removed only after success; dropping it earlier would leave live windows with default handling
  // after a refusal.
  Status<Win32Error> unregister_class(std::string_view name, ModuleHandle module) override {
    std::lock_guard<std::mutex> held(register_mutex_);
    if (!UnregisterClassW(to_wide(name).c_str(), reinterpret_cast<HINSTANCE>(module))) {
      return fail(system_error());
    }
    procedures().remove(ascii_lowercase(name));
    return {};
  }

  // Creation messages such as WM_NCCREATE and WM_CREATE are sent before this returns, so the class
  // procedure runs inside the call, before the caller knows the handle. The class must be
  // registered first. No creation parameter is passed, so a procedure cannot expect one.
  Result<WindowHandle, Win32Error> create_window(const WindowCreation& creation) override {
    HWND window = CreateWindowExW(
        creation.ex_style, to_wide(creation.class_name).c_str(), to_wide(creation.title).c_str(),
        creation.style, creation.x, creation.y, creation.width, creation.height,
        to_hwnd(creation.parent), nullptr, reinterpret_cast<HINSTANCE>(creation.module), nullptr);
    if (window == nullptr) return fail(system_error());
    return reinterpret_cast<WindowHandle>(window);
  }

  // The result says whether the window was visible before, not whether the call succeeded.
  bool show_window(WindowHandle window, std::int32_t command) override {
    return ShowWindow(to_hwnd(window), command) != 0;
  }

  // Works only on the thread that created the window. WM_DESTROY and WM_NCDESTROY reach its
  // procedure before this returns.
  Status<Win32Error> destroy_window(WindowHandle window) override {
    if (!DestroyWindow(to_hwnd(window))) return fail(system_error());
    return {};
  }

  // Queues the message and returns without waiting for it to be handled, so success says nothing
  // about the outcome.
  Status<Win32Error> post_message(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam) override {
    if (!PostMessageW(to_hwnd(window), message, wparam, lparam)) return fail(system_error());
    return {};
  }

  void post_quit_message(std::int32_t exit_code) override { PostQuitMessage(exit_code); }

  // Never blocks; an empty result means no matching message was waiting. Window 0 covers all
  // windows of the calling thread and its thread messages, and a first and last of 0 turn the
  // range filter off. The message leaves the queue only if remove includes PM_REMOVE.
  std::optional<WindowMessage> peek_message(WindowHandle window, std::uint32_t first,
                                            std::uint32_t last, std::uint32_t remove) override {
    MSG msg{};
    if (!PeekMessageW(&msg, to_hwnd(window), first, last, remove)) return std::nullopt;
    return WindowMessage{reinterpret_cast<WindowHandle>(msg.hwnd), msg.message, msg.wParam,
                         msg.lParam};
  }

  // Posts a character message for a key press to the thread's queue, so it belongs before
  // dispatch_message and the character turns up in a later peek.
  bool translate_message(const WindowMessage& message) override {
    MSG msg = to_msg(message);
    return TranslateMessage(&msg) != 0;
  }

  // Calls the window's procedure directly and returns its result; for classes registered here that
  // goes through shared_window_procedure.
  std::intptr_t dispatch_message(const WindowMessage& message) override {
    MSG msg = to_msg(message);
    return DispatchMessageW(&msg);
  }

  std::intptr_t default_window_procedure(WindowHandle window, std::uint32_t message,
                                         std::uintptr_t wparam, std::intptr_t lparam) override {
    return DefWindowProcW(to_hwnd(window), message, wparam, lparam);
  }

  // Sleeps until an event is signalled, input matching wake_mask arrives or the time runs out. An
  // empty span waits for input alone. Windows keeps one of its 64 wait slots for the input queue,
  // so at most 63 events fit; more makes the wait fail.
  Result<MessageWait, Win32Error> wait_for_events_or_input(std::span<Event* const> events,
                                                           std::optional<Duration> timeout,
                                                           std::uint32_t wake_mask,
                                                           std::uint32_t flags) override {
    std::vector<HANDLE> handles;
    for (Event* event : events) {
      // Only objects of this backend expose a HANDLE. Any other Event implementation ends the call
      // with an invalid handle error before a wait begins.
      auto* waitable = dynamic_cast<Win32Waitable*>(event);
      if (waitable == nullptr) return fail(k_error_invalid_handle);
      handles.push_back(waitable->native_handle());
    }
    const auto count = static_cast<DWORD>(handles.size());
    const DWORD result = MsgWaitForMultipleObjectsEx(count, handles.data(),
                                                     wait_milliseconds(timeout), wake_mask, flags);
    if (result == WAIT_FAILED) return fail(system_error());
    if (result == WAIT_TIMEOUT) return MessageWait{MessageWait::Kind::Timeout, 0};
    // Input is reported as the index just past the last handle. With two events, 0 and 1 name the
    // events and 2 means input.
    if (result == WAIT_OBJECT_0 + count) return MessageWait{MessageWait::Kind::Input, count};
    // An abandoned mutex still counts as a satisfied wait, only with a different base:
    // WAIT_ABANDONED_0 + 1 becomes index 1, just as WAIT_OBJECT_0 + 1 does below.
    if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) {
      return MessageWait{MessageWait::Kind::Object, result - WAIT_ABANDONED_0};
    }
    return MessageWait{MessageWait::Kind::Object, result - WAIT_OBJECT_0};
  }

  // Without a callback the timer arrives as WM_TIMER in the queue. For window 0 Windows ignores an
  // id that names no existing timer and picks its own, so the returned value is the one to keep
  // for kill_timer. Setting the same id again on a window replaces the running timer.
  Result<std::uintptr_t, Win32Error> set_timer(WindowHandle window, std::uintptr_t id,
                                               std::uint32_t elapse_ms) override {
    const UINT_PTR timer = SetTimer(to_hwnd(window), id, elapse_ms, nullptr);
    if (timer == 0) return fail(system_error());
    return timer;
  }

  // A WM_TIMER already in the queue is not withdrawn, so a handler may still see one after this.
  Status<Win32Error> kill_timer(WindowHandle window, std::uintptr_t id) override {
    if (!KillTimer(to_hwnd(window), id)) return fail(system_error());
    return {};
  }

  bool is_window(WindowHandle window) override { return IsWindow(to_hwnd(window)) != 0; }
  bool is_iconic(WindowHandle window) override { return IsIconic(to_hwnd(window)) != 0; }
  bool is_zoomed(WindowHandle window) override { return IsZoomed(to_hwnd(window)) != 0; }

  // Both ids stay 0 when the handle names no window.
  WindowThreadProcess window_thread_process_id(WindowHandle window) override {
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(to_hwnd(window), &process);
    return {static_cast<std::uint32_t>(thread), static_cast<std::uint32_t>(process)};
  }

  // Gives the full path of the process's executable. The limited query right is enough for this
  // and is granted for more processes than the full one.
  Result<std::u16string, Win32Error> process_image_name(std::uint32_t process_id) override {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) return fail(system_error());
    std::u16string name(k_image_name_units, u'\0');
    // Goes in as the buffer's capacity and comes back as the length without the terminator, which
    // is what the resize at the end trims to.
    DWORD size = static_cast<DWORD>(name.size());
    const BOOL read =
        QueryFullProcessImageNameW(process, 0, reinterpret_cast<wchar_t*>(name.data()), &size);
    // Read before CloseHandle, which could overwrite the thread's last error. The value means
    // something only when the query failed.
    const Win32Error error = system_error();
    CloseHandle(process);
    if (!read) return fail(error);
    name.resize(size);
    return name;
  }

  // May return a child control rather than a top-level window; root_ancestor climbs from there.
  WindowHandle window_from_point(ScreenPoint point) override {
    return reinterpret_cast<WindowHandle>(WindowFromPoint(POINT{point.x, point.y}));
  }

  // Follows the chain of parents but not of owners, so an owned dialog is its own root.
  WindowHandle root_ancestor(WindowHandle window) override {
    return reinterpret_cast<WindowHandle>(GetAncestor(to_hwnd(window), GA_ROOT));
  }

  // Returns the number of units written without the terminator, cutting a longer name to fit; 0
  // means failure. An empty buffer has no room even for the terminator and is answered without a
  // call.
  std::int32_t class_name(WindowHandle window, std::span<char16_t> buffer) override {
    if (buffer.empty()) return 0;
    return GetClassNameW(to_hwnd(window), reinterpret_cast<wchar_t*>(buffer.data()),
                         static_cast<int>(buffer.size()));
  }

  // For a window of another process Windows reads the stored caption without sending a message, so
  // a hung program does not block this. A result of 0 may be an empty title as well as a failure.
  std::int32_t window_text(WindowHandle window, std::span<char16_t> buffer) override {
    if (buffer.empty()) return 0;
    return GetWindowTextW(to_hwnd(window), reinterpret_cast<wchar_t*>(buffer.data()),
                          static_cast<int>(buffer.size()));
  }

  Result<ScreenRect, Win32Error> window_rect(WindowHandle window) override {
    RECT rect{};
    // Clearing the last error first, here and in the methods below, keeps an older, unrelated code
    // from being reported if the call fails without setting one.
    SetLastError(0);
    if (!GetWindowRect(to_hwnd(window), &rect)) return fail(system_error());
    return from_rect(rect);
  }

  Result<WindowPlacement, Win32Error> window_placement(WindowHandle window,
                                                       std::uint32_t length) override {
    WINDOWPLACEMENT placement{};
    // Windows checks this field, so the caller must pass the structure's size, 44.
    placement.length = length;
    SetLastError(0);
    if (!GetWindowPlacement(to_hwnd(window), &placement)) return fail(system_error());
    return WindowPlacement{placement.length,
                           placement.flags,
                           placement.showCmd,
                           from_point(placement.ptMinPosition),
                           from_point(placement.ptMaxPosition),
                           from_rect(placement.rcNormalPosition)};
  }

  // insert_after may also be one of the special values such as HWND_TOPMOST, which pass through
  // the cast unchanged. The flags decide which of the order, position and size arguments count.
  Status<Win32Error> set_window_pos(WindowHandle window, WindowHandle insert_after, std::int32_t x,
                                    std::int32_t y, std::int32_t width, std::int32_t height,
                                    std::uint32_t flags) override {
    SetLastError(0);
    if (!SetWindowPos(to_hwnd(window), to_hwnd(insert_after), x, y, width, height, flags)) {
      return fail(system_error());
    }
    return {};
  }

  // When the rectangle touches no monitor, the flags decide between 0 and the nearest one.
  MonitorHandle monitor_from_rect(const ScreenRect& rect, std::uint32_t flags) override {
    const RECT native{rect.left, rect.top, rect.right, rect.bottom};
    return reinterpret_cast<MonitorHandle>(MonitorFromRect(&native, flags));
  }

  MonitorHandle monitor_from_window(WindowHandle window, std::uint32_t flags) override {
    return reinterpret_cast<MonitorHandle>(MonitorFromWindow(to_hwnd(window), flags));
  }

  Result<MonitorInfo, Win32Error> monitor_info(MonitorHandle monitor, std::uint32_t size) override {
    MONITORINFOEXW info{};
    // The size selects the plain or the extended structure, and is capped so that Windows cannot
    // write past info. With 40 only the rectangles and flags are filled in, and the device name
    // below stays empty.
    info.cbSize = size <= sizeof info ? size : sizeof info;
    SetLastError(0);
    if (!GetMonitorInfoW(reinterpret_cast<HMONITOR>(monitor), &info)) return fail(system_error());
    std::string device;
    if (info.cbSize >= sizeof info) device = from_wide(static_cast<const wchar_t*>(info.szDevice));
    return MonitorInfo{from_rect(info.rcMonitor), from_rect(info.rcWork), info.dwFlags,
                       std::move(device)};
  }

  // 96 is the DPI of 100 % scaling, the neutral answer where the call is absent; a window at 150 %
  // gives 144.
  std::uint32_t dpi_for_window(WindowHandle window) override {
    const auto function = get_dpi_for_window();
    return function == nullptr ? 96 : function(to_hwnd(window));
  }

  bool is_window_visible(WindowHandle window) override {
    return IsWindowVisible(to_hwnd(window)) != 0;
  }
  WindowHandle desktop_window() override {
    return reinterpret_cast<WindowHandle>(GetDesktopWindow());
  }
  WindowHandle shell_window() override { return reinterpret_cast<WindowHandle>(GetShellWindow()); }

  std::uint32_t window_ex_style(WindowHandle window) override {
    return static_cast<std::uint32_t>(GetWindowLongPtrW(to_hwnd(window), GWL_EXSTYLE));
  }

  // A cloaked window counts as visible to is_window_visible although nothing of it is on screen.
  // Nonzero means cloaked.
  Result<std::uint32_t, HResult> window_cloaked(WindowHandle window) override {
    DWORD cloaked = 0;
    const HRESULT result =
        DwmGetWindowAttribute(to_hwnd(window), DWMWA_CLOAKED, &cloaked, sizeof cloaked);
    if (FAILED(result)) return fail(static_cast<HResult>(result));
    return static_cast<std::uint32_t>(cloaked);
  }

  // The frame as drawn, without the invisible resize borders that window_rect includes. These are
  // physical pixels, not adjusted to the caller's DPI awareness, so the two rectangles may differ
  // in scale as well.
  Result<ScreenRect, HResult> extended_frame_bounds(WindowHandle window) override {
    RECT bounds{};
    const HRESULT result =
        DwmGetWindowAttribute(to_hwnd(window), DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof bounds);
    if (FAILED(result)) return fail(static_cast<HResult>(result));
    return ScreenRect{bounds.left, bounds.top, bounds.right, bounds.bottom};
  }

  // Systems that do not know the attribute return a failed HRESULT, so callers should expect an
  // error there.
  Status<HResult> set_window_corner_preference(WindowHandle window,
                                               std::uint32_t preference) override {
    // DWMWA_WINDOW_CORNER_PREFERENCE, which older SDK headers lack.
    constexpr DWORD k_corner_preference_attribute = 33;
    const DWORD value = preference;
    const HRESULT result =
        DwmSetWindowAttribute(to_hwnd(window), k_corner_preference_attribute, &value, sizeof value);
    if (FAILED(result)) return fail(static_cast<HResult>(result));
    return {};
  }

  // Takes the same fields window_placement returns, so a saved placement can be put back; length
  // must again be the structure's size.
  Status<Win32Error> set_window_placement(WindowHandle window,
                                          const WindowPlacement& placement) override {
    WINDOWPLACEMENT native{};
    native.length = placement.length;
    native.flags = placement.flags;
    native.showCmd = placement.show_command;
    native.ptMinPosition = {placement.min_position.x, placement.min_position.y};
    native.ptMaxPosition = {placement.max_position.x, placement.max_position.y};
    const ScreenRect& normal = placement.normal_position;
    native.rcNormalPosition = {normal.left, normal.top, normal.right, normal.bottom};
    SetLastError(0);
    if (!SetWindowPlacement(to_hwnd(window), &native)) return fail(system_error());
    return {};
  }

  // Hands the command to the window's own thread without waiting, so a hung window cannot stall
  // the caller. The result tells whether the operation was started.
  bool show_window_async(WindowHandle window, std::int32_t command) override {
    return ShowWindowAsync(to_hwnd(window), command) != 0;
  }

  Status<Win32Error> enumerate_windows(const std::function<bool(WindowHandle)>& visit) override {
    // EnumWindows also returns FALSE when the visitor stops it. Clearing the error first makes
    // such a stop carry 0 instead of an older code.
    SetLastError(0);
    if (!EnumWindows(visit_window, reinterpret_cast<LPARAM>(&visit))) return fail(system_error());
    return {};
  }

  // Visits children at every depth, not just direct ones. A visitor that stops early without
  // leaving an error counts as success.
  Status<Win32Error> enumerate_child_windows(
      WindowHandle parent, const std::function<bool(WindowHandle)>& visit) override {
    SetLastError(0);
    if (!EnumChildWindows(to_hwnd(parent), visit_window, reinterpret_cast<LPARAM>(&visit))) {
      // A window without children reports FALSE with no error.
      const Win32Error error = system_error();
      if (error != 0) return fail(error);
    }
    return {};
  }

  // The same name yields the same number in every process of the session, which lets programs
  // agree on a message without sharing a constant.
  Result<std::uint32_t, Win32Error> register_window_message(std::string_view name) override {
    const UINT id = RegisterWindowMessageW(to_wide(name).c_str());
    if (id == 0) return fail(system_error());
    return static_cast<std::uint32_t>(id);
  }

  WindowHandle find_window(std::string_view class_name) override {
    return reinterpret_cast<WindowHandle>(FindWindowW(to_wide(class_name).c_str(), nullptr));
  }

  // A child_after of 0 starts with the first child. Passing the previous result back in walks
  // through all matches until 0 is returned.
  WindowHandle find_window_ex(WindowHandle parent, WindowHandle child_after,
                              std::string_view class_name) override {
    return reinterpret_cast<WindowHandle>(
        FindWindowExW(to_hwnd(parent), to_hwnd(child_after), to_wide(class_name).c_str(), nullptr));
  }

  // For a popup window GetParent gives the owner instead of a parent; 0 means neither exists.
  WindowHandle parent_window(WindowHandle window) override {
    return reinterpret_cast<WindowHandle>(GetParent(to_hwnd(window)));
  }

  // Relative to the window itself, so left and top are 0 while right and bottom are the width and
  // height.
  Result<ScreenRect, Win32Error> client_rect(WindowHandle window) override {
    RECT rect{};
    if (!GetClientRect(to_hwnd(window), &rect)) return fail(system_error());
    return from_rect(rect);
  }

  // Coordinates turn negative for a point left of or above the client area.
  Result<ScreenPoint, Win32Error> screen_to_client(WindowHandle window,
                                                   ScreenPoint point) override {
    POINT native{point.x, point.y};
    SetLastError(0);
    if (!ScreenToClient(to_hwnd(window), &native)) return fail(system_error());
    return from_point(native);
  }

  // Windows restricts which process may take the foreground, so false is an ordinary outcome.
  bool set_foreground_window(WindowHandle window) override {
    return SetForegroundWindow(to_hwnd(window)) != 0;
  }

  // Sets the filter for this one window and message. It matters when the sender runs at a lower
  // integrity level than this process, since Windows otherwise blocks most such messages.
  Status<Win32Error> allow_message(WindowHandle window, std::uint32_t message,
                                   std::uint32_t action) override {
    if (!ChangeWindowMessageFilterEx(to_hwnd(window), message, action, nullptr)) {
      return fail(system_error());
    }
    return {};
  }

  // Returns 0 where the system lacks the call, which set_thread_dpi_awareness_context then does as
  // well.
  DpiAwarenessContext window_dpi_awareness_context(WindowHandle window) override {
    static const auto function =
        user32_function<GetWindowDpiAwarenessContextFunction>("GetWindowDpiAwarenessContext");
    if (function == nullptr) return 0;
    return reinterpret_cast<DpiAwarenessContext>(function(to_hwnd(window)));
  }

  // Affects only the calling thread and returns its previous context, to be passed back in when
  // the work is done. A result of 0 means nothing was switched, so there is nothing to restore.
  DpiAwarenessContext set_thread_dpi_awareness_context(DpiAwarenessContext context) override {
    static const auto function =
        user32_function<SetThreadDpiAwarenessContextFunction>("SetThreadDpiAwarenessContext");
    if (function == nullptr) return 0;
    return reinterpret_cast<DpiAwarenessContext>(
        function(reinterpret_cast<DPI_AWARENESS_CONTEXT>(context)));
  }

  // The UI toolkit's dispatcher pumps the real queue here.
  bool set_input_queued_notice(std::function<void()>) override { return false; }
  // Every top-level window is found from any process of the session already.
  Status<Win32Error> share_window(WindowHandle) override { return {}; }

 private:
  // Makes each Windows registration and its registry update one step. It is taken before the
  // registry's own mutex and never the other way round; the message path takes only the latter, so
  // it does not wait for a registration.
  std::mutex register_mutex_;
};

}  // namespace

// Created on first use, with C++ guaranteeing a single initialisation even if threads race for it.
WindowManager& window_manager() {
  static Win32WindowManager manager;
  return manager;
}

}  // namespace zavo::platform::win32
