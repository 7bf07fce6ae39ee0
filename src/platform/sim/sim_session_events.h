#pragma once
// The simulated machine's session and power notifications, desktop switches and input desktop.
// Tests script what the system would do:
//
//   auto& session = sim::attach_session_events(machine);   // published as Platform::session_events
//   session.session_change(7);       // WM_WTSSESSION_CHANGE, posted to every registered window
//   session.power_broadcast(4);      // WM_POWERBROADCAST, sent to every registered window
//   session.desktop_switch(1234);    // EVENT_SYSTEM_DESKTOPSWITCH with that event time
//   session.set_input_desktop(false);  // the thread desktop stops receiving input, unannounced
//
// Any code is delivered as it stands, unknown ones included. A switch reaches every hook whose
// range holds the event; its callback runs on the hooking thread when that thread next
// retrieves its messages (the window manager delivers it like a sent message). The input
// desktop only changes when a test says so: a lock or a switch leaves it as it is.
//
// Fault operations: the constants below, one per call.
//
// Thread safety: every member may be called from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/session_events.h"
#include "platform/sim/faults.h"

namespace zavo::platform::sim {

class Machine;
class SimWindowManager;

inline constexpr FaultOperation k_fault_wts_register{
    "SessionEvents.WTSRegisterSessionNotification"};
inline constexpr FaultOperation k_fault_wts_unregister{
    "SessionEvents.WTSUnRegisterSessionNotification"};
inline constexpr FaultOperation k_fault_register_suspend_resume{
    "SessionEvents.RegisterSuspendResumeNotification"};
inline constexpr FaultOperation k_fault_unregister_suspend_resume{
    "SessionEvents.UnregisterSuspendResumeNotification"};
inline constexpr FaultOperation k_fault_set_win_event_hook{"SessionEvents.SetWinEventHook"};
inline constexpr FaultOperation k_fault_unhook_win_event{"SessionEvents.UnhookWinEvent"};
inline constexpr FaultOperation k_fault_get_thread_desktop{"SessionEvents.GetThreadDesktop"};
inline constexpr FaultOperation k_fault_get_user_object_information{
    "SessionEvents.GetUserObjectInformationW"};

// The desktop every thread of the machine runs on.
inline constexpr DesktopHandle k_sim_desktop = 0x44;

// What a test can see of a WinEvent hook.
struct SimWinEventHook {
  WinEventHookHandle handle = 0;
  std::uint32_t event_min = 0;
  std::uint32_t event_max = 0;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  std::uint32_t flags = 0;
  friend bool operator==(const SimWinEventHook&, const SimWinEventHook&) = default;
};

class SimSessionEvents final : public SessionEvents {
 public:
  explicit SimSessionEvents(Machine& machine);
  SimSessionEvents(const SimSessionEvents&) = delete;
  SimSessionEvents& operator=(const SimSessionEvents&) = delete;

  std::uint32_t current_thread_id() override;
  Status<Win32Error> register_session_notification(WindowHandle window,
                                                   std::uint32_t flags) override;
  Status<Win32Error> unregister_session_notification(WindowHandle window) override;
  Result<PowerNotifyHandle, Win32Error> register_suspend_resume_notification(
      WindowHandle window, std::uint32_t flags) override;
  Status<Win32Error> unregister_suspend_resume_notification(
      PowerNotifyHandle registration) override;
  Result<WinEventHookHandle, Win32Error> set_win_event_hook(
      std::uint32_t event_min, std::uint32_t event_max, WinEventProcedure procedure,
      std::uint32_t process_id, std::uint32_t thread_id, std::uint32_t flags) override;
  Status<Win32Error> unhook_win_event(WinEventHookHandle hook) override;
  Result<DesktopHandle, Win32Error> thread_desktop(std::uint32_t thread_id) override;
  Result<std::uint32_t, Win32Error> desktop_receives_input(DesktopHandle desktop) override;

  // What the system does.
  void session_change(std::uint32_t code);
  void power_broadcast(std::uint32_t code);
  void desktop_switch(std::uint32_t event_time);
  void set_input_desktop(bool receives_input);

  // What is registered now.
  std::vector<WindowHandle> session_windows();
  std::vector<WindowHandle> power_windows();
  std::vector<SimWinEventHook> hooks();

 private:
  struct Hook {
    SimWinEventHook info;
    std::shared_ptr<WinEventProcedure> procedure;
    std::uint64_t thread = 0;  // the hooking thread, as the window manager knows it
  };

  Faults& faults_;
  SimWindowManager& windows_;
  std::mutex mutex_;
  std::multiset<WindowHandle> session_windows_;
  std::map<PowerNotifyHandle, WindowHandle> power_;
  std::map<WinEventHookHandle, Hook> hooks_;
  std::uintptr_t next_handle_ = 0x5E0010;
  bool input_desktop_ = true;
};

// The machine's session events, published in every process's Platform.
SimSessionEvents& attach_session_events(Machine& machine);

}  // namespace zavo::platform::sim
