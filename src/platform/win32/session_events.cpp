/*
 * Registers windows for session and power messages, hooks WinEvents and tells whether a desktop
 * receives input. Session and power news goes to the given window as messages, while a WinEvent
 * arrives at one shared callback, which looks up the procedure for its hook in a locked table.
 * Hooking adds to that table and unhooking removes from it. The hooking thread must retrieve
 * messages for out-of-context events to arrive, and the same thread has to unhook.
 */
#include <windows.h>
// windows.h first: wtsapi32.h needs its types.
#include <wtsapi32.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/win32/session_events_family.h"
#include "platform/win32/win32.h"

namespace zavo::platform::win32 {
namespace {

// A constant that drifts from the Windows header stops the build here, instead of leaving a
// message or event that silently never matches.
static_assert(k_wm_powerbroadcast == WM_POWERBROADCAST &&
              k_wm_wtssession_change == WM_WTSSESSION_CHANGE);
static_assert(k_wts_session_lock == WTS_SESSION_LOCK &&
              k_wts_session_unlock == WTS_SESSION_UNLOCK &&
              k_wts_console_disconnect == WTS_CONSOLE_DISCONNECT &&
              k_wts_session_logoff == WTS_SESSION_LOGOFF);
static_assert(k_pbt_apmsuspend == PBT_APMSUSPEND &&
              k_pbt_apmresumecritical == PBT_APMRESUMECRITICAL &&
              k_pbt_apmresumesuspend == PBT_APMRESUMESUSPEND &&
              k_pbt_apmresumeautomatic == PBT_APMRESUMEAUTOMATIC);
static_assert(k_notify_for_this_session == NOTIFY_FOR_THIS_SESSION &&
              k_device_notify_window_handle == DEVICE_NOTIFY_WINDOW_HANDLE);
static_assert(k_event_system_desktopswitch == EVENT_SYSTEM_DESKTOPSWITCH &&
              k_winevent_outofcontext == WINEVENT_OUTOFCONTEXT);

HWND to_hwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(window);
}

// A WinEvent callback is told its hook, so one entry point serves every hook.
class WinEventProcedures {
 public:
  void add(HWINEVENTHOOK hook, WinEventProcedure procedure) {
    std::lock_guard<std::mutex> held(mutex_);
    procedures_[hook] = std::make_shared<WinEventProcedure>(std::move(procedure));
  }
  void remove(HWINEVENTHOOK hook) {
    std::lock_guard<std::mutex> held(mutex_);
    procedures_.erase(hook);
  }
  // Hands out shared ownership, so a procedure found here stays alive through its call even if its
  // hook is removed meanwhile. An unknown hook gives null.
  std::shared_ptr<WinEventProcedure> find(HWINEVENTHOOK hook) {
    std::lock_guard<std::mutex> held(mutex_);
    auto found = procedures_.find(hook);
    return found == procedures_.end() ? nullptr : found->second;
  }

 private:
  std::mutex mutex_;
  std::map<HWINEVENTHOOK, std::shared_ptr<WinEventProcedure>> procedures_;
};

WinEventProcedures& procedures() {
  static WinEventProcedures table;
  return table;
}

void CALLBACK win_event_entry(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                              DWORD thread, DWORD time) {
  // The table's lock is already released when the procedure runs, so the procedure may itself hook
  // or unhook without deadlocking on the mutex. An event whose hook has left the table is dropped.
  if (auto procedure = procedures().find(hook)) {
    (*procedure)(reinterpret_cast<WinEventHookHandle>(hook), event,
                 reinterpret_cast<WindowHandle>(window), object, child, thread, time);
  }
}

class Win32SessionEvents final : public SessionEvents {
 public:
  std::uint32_t current_thread_id() override { return GetCurrentThreadId(); }

  Status<Win32Error> register_session_notification(WindowHandle window,
                                                   std::uint32_t flags) override {
    if (!WTSRegisterSessionNotification(to_hwnd(window), flags)) return fail(system_error());
    return {};
  }
  // Undone by window, unlike the suspend and resume registration below, which is undone by the
  // handle it returned.
  Status<Win32Error> unregister_session_notification(WindowHandle window) override {
    if (!WTSUnRegisterSessionNotification(to_hwnd(window))) return fail(system_error());
    return {};
  }
  Result<PowerNotifyHandle, Win32Error> register_suspend_resume_notification(
      WindowHandle window, std::uint32_t flags) override {
    // With DEVICE_NOTIFY_WINDOW_HANDLE in `flags`, the first argument is taken as a window, which
    // then gets WM_POWERBROADCAST.
    HPOWERNOTIFY registration = RegisterSuspendResumeNotification(to_hwnd(window), flags);
    if (registration == nullptr) return fail(system_error());
    return reinterpret_cast<PowerNotifyHandle>(registration);
  }
  Status<Win32Error> unregister_suspend_resume_notification(
      PowerNotifyHandle registration) override {
    if (!UnregisterSuspendResumeNotification(reinterpret_cast<HPOWERNOTIFY>(registration))) {
      return fail(system_error());
    }
    return {};
  }
  Result<WinEventHookHandle, Win32Error> set_win_event_hook(
      std::uint32_t event_min, std::uint32_t event_max, WinEventProcedure procedure,
      std::uint32_t process_id, std::uint32_t thread_id, std::uint32_t flags) override {
    // An out-of-context callback is delivered while the hooking thread retrieves messages,
    // so it cannot come before the procedure is in the table.
    SetLastError(0);
    // The null module goes with an out-of-context hook, whose callback runs in this process and
    // needs no DLL loaded into others.
    HWINEVENTHOOK hook = SetWinEventHook(event_min, event_max, nullptr, win_event_entry, process_id,
                                         thread_id, flags);
    if (hook == nullptr) return fail(system_error());
    procedures().add(hook, std::move(procedure));
    return reinterpret_cast<WinEventHookHandle>(hook);
  }
  Status<Win32Error> unhook_win_event(WinEventHookHandle hook) override {
    auto* handle = reinterpret_cast<HWINEVENTHOOK>(hook);
    // Cleared first, so a failure that sets no code is not reported with one left by an earlier
    // call.
    SetLastError(0);
    if (!UnhookWinEvent(handle)) return fail(system_error());
    // Only reached once the hook is gone: if unhooking fails, the hook may still fire and keeps
    // its procedure.
    procedures().remove(handle);
    return {};
  }
  Result<DesktopHandle, Win32Error> thread_desktop(std::uint32_t thread_id) override {
    // The handle is borrowed: one from GetThreadDesktop does not need closing, so there is no
    // matching release call.
    HDESK desktop = GetThreadDesktop(thread_id);
    if (desktop == nullptr) return fail(system_error());
    return reinterpret_cast<DesktopHandle>(desktop);
  }
  Result<std::uint32_t, Win32Error> desktop_receives_input(DesktopHandle desktop) override {
    BOOL io = FALSE;
    DWORD needed = 0;
    // UOI_IO answers nonzero for the desktop that has the user's input. While the secure desktop
    // is shown, for example, the user's ordinary desktop answers 0.
    if (!GetUserObjectInformationW(reinterpret_cast<HDESK>(desktop), UOI_IO, &io, sizeof io,
                                   &needed)) {
      return fail(system_error());
    }
    return static_cast<std::uint32_t>(io);
  }
};

}  // namespace

// Built on first use and shared by every caller.
SessionEvents& session_events() {
  static Win32SessionEvents family;
  return family;
}

}  // namespace zavo::platform::win32
