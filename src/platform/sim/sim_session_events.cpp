/*
 * Keeps three registries under one mutex: windows wanting session messages, windows wanting power
 * messages, and event hooks. Registration calls fill them after a fault check, and the scripting
 * calls read them and hand messages or callbacks to the window manager. The registries are copied
 * under the lock and walked after it is released, because the lock is not recursive and a receiver
 * may call back in to register or unregister. Attach the family to a machine before its processes
 * look for it in their Platform.
 */
#include "platform/sim/sim_session_events.h"

#include <utility>

#include "platform/sim/machine.h"
#include "platform/sim/sim_window_manager.h"

namespace zavo::platform::sim {
namespace {

// The session id WM_WTSSESSION_CHANGE carries in lParam.
constexpr std::intptr_t k_session_id = 1;
// OBJID_WINDOW and CHILDID_SELF, as a desktop switch reports them.
constexpr std::int32_t k_objid_window = 0;
constexpr std::int32_t k_childid_self = 0;

}  // namespace

// Attaching the window manager here means the registration calls can validate windows and identify
// the calling thread from the start.
SimSessionEvents::SimSessionEvents(Machine& machine)
    : faults_(machine.faults()), windows_(attach_window_manager(machine)) {}

std::uint32_t SimSessionEvents::current_thread_id() {
  return static_cast<std::uint32_t>(windows_.calling_thread());
}

Status<Win32Error> SimSessionEvents::register_session_notification(WindowHandle window,
                                                                   std::uint32_t) {
  // The fault check comes before validation and before the lock, so an injected error wins even
  // over a bad window handle.
  if (auto injected = faults_.check(k_fault_wts_register)) return fail(*injected);
  if (!windows_.window(window)) return fail(k_error_invalid_window_handle);
  std::lock_guard<std::mutex> held(mutex_);
  // The set is a multiset: a window registered twice is held twice, gets each session message
  // twice and needs two unregister calls.
  session_windows_.insert(window);
  return {};
}

Status<Win32Error> SimSessionEvents::unregister_session_notification(WindowHandle window) {
  if (auto injected = faults_.check(k_fault_wts_unregister)) return fail(*injected);
  std::lock_guard<std::mutex> held(mutex_);
  auto found = session_windows_.find(window);
  if (found == session_windows_.end()) return fail(k_error_invalid_parameter);
  // Erasing by iterator drops one registration. Erasing by value would drop all duplicates of the
  // window at once.
  session_windows_.erase(found);
  return {};
}

Result<PowerNotifyHandle, Win32Error> SimSessionEvents::register_suspend_resume_notification(
    WindowHandle window, std::uint32_t) {
  if (auto injected = faults_.check(k_fault_register_suspend_resume)) return fail(*injected);
  if (!windows_.window(window)) return fail(k_error_invalid_window_handle);
  std::lock_guard<std::mutex> held(mutex_);
  const PowerNotifyHandle handle = next_handle_;
  // Power registrations and hooks draw from this one counter, so their handles cannot coincide:
  // 0x5E0010 for the first, 0x5E0020 for the next, whichever kind it is.
  next_handle_ += 0x10;
  power_[handle] = window;
  return handle;
}

Status<Win32Error> SimSessionEvents::unregister_suspend_resume_notification(
    PowerNotifyHandle registration) {
  if (auto injected = faults_.check(k_fault_unregister_suspend_resume)) return fail(*injected);
  std::lock_guard<std::mutex> held(mutex_);
  if (power_.erase(registration) == 0) return fail(k_error_invalid_handle);
  return {};
}

Result<WinEventHookHandle, Win32Error> SimSessionEvents::set_win_event_hook(
    std::uint32_t event_min, std::uint32_t event_max, WinEventProcedure procedure,
    std::uint32_t process_id, std::uint32_t thread_id, std::uint32_t flags) {
  if (auto injected = faults_.check(k_fault_set_win_event_hook)) return fail(*injected);
  // The range includes both ends, so equal values are valid and select a single event.
  if (!procedure || event_min > event_max) return fail(k_error_invalid_parameter);
  const std::uint64_t thread = windows_.calling_thread();
  std::lock_guard<std::mutex> held(mutex_);
  const WinEventHookHandle handle = next_handle_;
  next_handle_ += 0x10;
  // The callable sits behind a shared pointer so that a queued delivery keeps it alive even if the
  // hook is erased while the callback runs.
  hooks_[handle] = {{handle, event_min, event_max, process_id, thread_id, flags},
                    std::make_shared<WinEventProcedure>(std::move(procedure)),
                    thread};
  return handle;
}

Status<Win32Error> SimSessionEvents::unhook_win_event(WinEventHookHandle hook) {
  if (auto injected = faults_.check(k_fault_unhook_win_event)) return fail(*injected);
  std::lock_guard<std::mutex> held(mutex_);
  if (hooks_.erase(hook) == 0) return fail(k_error_invalid_handle);
  return {};
}

// The thread id is ignored, since all threads share one desktop.
Result<DesktopHandle, Win32Error> SimSessionEvents::thread_desktop(std::uint32_t) {
  if (auto injected = faults_.check(k_fault_get_thread_desktop)) return fail(*injected);
  return k_sim_desktop;
}

Result<std::uint32_t, Win32Error> SimSessionEvents::desktop_receives_input(DesktopHandle desktop) {
  if (auto injected = faults_.check(k_fault_get_user_object_information)) return fail(*injected);
  if (desktop != k_sim_desktop) return fail(k_error_invalid_handle);
  std::lock_guard<std::mutex> held(mutex_);
  return input_desktop_ ? 1u : 0u;
}

void SimSessionEvents::session_change(std::uint32_t code) {
  for (WindowHandle window : session_windows()) {
    (void)windows_.inject_message(window, k_wm_wtssession_change, code, k_session_id, false);
  }
}

void SimSessionEvents::power_broadcast(std::uint32_t code) {
  for (WindowHandle window : power_windows()) {
    (void)windows_.inject_message(window, k_wm_powerbroadcast, code, 0, true);
  }
}

// Matching hooks are copied under the lock and queued after it. Only the event range decides here;
// the process, thread and flags given at hooking are kept for inspection.
void SimSessionEvents::desktop_switch(std::uint32_t event_time) {
  std::vector<Hook> reached;
  {
    std::lock_guard<std::mutex> held(mutex_);
    for (const auto& [handle, hook] : hooks_) {
      if (hook.info.event_min <= k_event_system_desktopswitch &&
          k_event_system_desktopswitch <= hook.info.event_max) {
        reached.push_back(hook);
      }
    }
  }
  for (const Hook& hook : reached) {
    // The callback goes to the thread that installed the hook. The inner block ends the lock
    // before the procedure runs, so the procedure can unhook itself without deadlocking.
    windows_.send_call(hook.thread,
                       [this, handle = hook.info.handle, procedure = hook.procedure, event_time] {
                         {
                           // An unhooked hook gets nothing that was still on its way.
                           std::lock_guard<std::mutex> held(mutex_);
                           if (!hooks_.contains(handle)) return;
                         }
                         (*procedure)(handle, k_event_system_desktopswitch, 0, k_objid_window,
                                      k_childid_self, 0, event_time);
                       });
  }
}

void SimSessionEvents::set_input_desktop(bool receives_input) {
  std::lock_guard<std::mutex> held(mutex_);
  input_desktop_ = receives_input;
}

std::vector<WindowHandle> SimSessionEvents::session_windows() {
  std::lock_guard<std::mutex> held(mutex_);
  return {session_windows_.begin(), session_windows_.end()};
}

// The result follows registration order, because the map is sorted by ever-growing handles. A
// window registered twice appears twice.
std::vector<WindowHandle> SimSessionEvents::power_windows() {
  std::lock_guard<std::mutex> held(mutex_);
  std::vector<WindowHandle> out;
  for (const auto& [handle, window] : power_) out.push_back(window);
  return out;
}

std::vector<SimWinEventHook> SimSessionEvents::hooks() {
  std::lock_guard<std::mutex> held(mutex_);
  std::vector<SimWinEventHook> out;
  for (const auto& [handle, hook] : hooks_) out.push_back(hook.info);
  return out;
}

SimSessionEvents& attach_session_events(Machine& machine) {
  SimSessionEvents& events = machine.extension<SimSessionEvents>();
  machine.attach_family(&Platform::session_events, static_cast<SessionEvents*>(&events));
  return events;
}

}  // namespace zavo::platform::sim
