#pragma once
// What tells a thread that the session or the machine changed under it: session notifications
// (lock, unlock, connect, disconnect, logon, logoff) and suspend/resume notifications delivered
// to a window, the desktop-switch WinEvent hook, and whether the thread's desktop receives user
// input. Handles and codes are the raw Windows ones.
//
// Thread safety: every member may be called from any thread. An out-of-context WinEvent
// callback runs on the thread that set the hook, while that thread retrieves its messages.
#include <cstdint>
#include <functional>

#include "base/result.h"
#include "platform/errors.h"
#include "platform/window_manager.h"

namespace zavo::platform {

using DesktopHandle = std::uintptr_t;       // HDESK
using PowerNotifyHandle = std::uintptr_t;   // HPOWERNOTIFY
using WinEventHookHandle = std::uintptr_t;  // HWINEVENTHOOK

// The WinEvent callback: hook, event, window, object id, child id, event thread, event time
// (milliseconds).
using WinEventProcedure =
    std::function<void(WinEventHookHandle, std::uint32_t, WindowHandle, std::int32_t, std::int32_t,
                       std::uint32_t, std::uint32_t)>;

// Messages the notifications arrive as.
inline constexpr std::uint32_t k_wm_powerbroadcast = 0x0218;
inline constexpr std::uint32_t k_wm_wtssession_change = 0x02B1;

// WM_WTSSESSION_CHANGE codes (wParam).
inline constexpr std::uint32_t k_wts_console_connect = 1;
inline constexpr std::uint32_t k_wts_console_disconnect = 2;
inline constexpr std::uint32_t k_wts_remote_connect = 3;
inline constexpr std::uint32_t k_wts_remote_disconnect = 4;
inline constexpr std::uint32_t k_wts_session_logon = 5;
inline constexpr std::uint32_t k_wts_session_logoff = 6;
inline constexpr std::uint32_t k_wts_session_lock = 7;
inline constexpr std::uint32_t k_wts_session_unlock = 8;
inline constexpr std::uint32_t k_wts_session_remote_control = 9;
inline constexpr std::uint32_t k_wts_session_create = 10;
inline constexpr std::uint32_t k_wts_session_terminate = 11;

// WM_POWERBROADCAST codes (wParam).
inline constexpr std::uint32_t k_pbt_apmsuspend = 0x0004;
inline constexpr std::uint32_t k_pbt_apmresumecritical = 0x0006;
inline constexpr std::uint32_t k_pbt_apmresumesuspend = 0x0007;
inline constexpr std::uint32_t k_pbt_apmpowerstatuschange = 0x000A;
inline constexpr std::uint32_t k_pbt_apmresumeautomatic = 0x0012;

// Registration flags.
inline constexpr std::uint32_t k_notify_for_this_session = 0;
inline constexpr std::uint32_t k_device_notify_window_handle = 0;

// WinEvents.
inline constexpr std::uint32_t k_event_system_desktopswitch = 0x0020;
inline constexpr std::uint32_t k_winevent_outofcontext = 0x0000;

class SessionEvents {
 public:
  virtual ~SessionEvents() = default;

  // GetCurrentThreadId.
  virtual std::uint32_t current_thread_id() = 0;
  // WTSRegisterSessionNotification(window, flags): WM_WTSSESSION_CHANGE to the window.
  virtual Status<Win32Error> register_session_notification(WindowHandle window,
                                                           std::uint32_t flags) = 0;
  // WTSUnRegisterSessionNotification.
  virtual Status<Win32Error> unregister_session_notification(WindowHandle window) = 0;
  // RegisterSuspendResumeNotification(window, flags): WM_POWERBROADCAST to the window.
  virtual Result<PowerNotifyHandle, Win32Error> register_suspend_resume_notification(
      WindowHandle window, std::uint32_t flags) = 0;
  // UnregisterSuspendResumeNotification.
  virtual Status<Win32Error> unregister_suspend_resume_notification(
      PowerNotifyHandle registration) = 0;
  // SetWinEventHook(event_min, event_max, no module, procedure, process, thread, flags);
  // process and thread 0 hook every process and thread.
  virtual Result<WinEventHookHandle, Win32Error> set_win_event_hook(
      std::uint32_t event_min, std::uint32_t event_max, WinEventProcedure procedure,
      std::uint32_t process_id, std::uint32_t thread_id, std::uint32_t flags) = 0;
  // UnhookWinEvent.
  virtual Status<Win32Error> unhook_win_event(WinEventHookHandle hook) = 0;
  // GetThreadDesktop.
  virtual Result<DesktopHandle, Win32Error> thread_desktop(std::uint32_t thread_id) = 0;
  // GetUserObjectInformationW(desktop, UOI_IO) into a 4-byte value: non-zero while the desktop
  // receives user input.
  virtual Result<std::uint32_t, Win32Error> desktop_receives_input(DesktopHandle desktop) = 0;
};

}  // namespace zavo::platform
