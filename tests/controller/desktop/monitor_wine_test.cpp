// The desktop monitor through the real Windows calls: it starts and stops cleanly whatever the
// system answers, and a set-up step that the system refuses gives its exact text.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "base/text.h"
#include "controller/desktop/monitor_thread.h"
#include "platform/errors.h"
#include "platform/session_events.h"
#include "platform/window_manager.h"

namespace zavo::controller {
namespace {

// Runs the desktop monitor against the platform's real calls, once as they are and once with a
// registration made to fail. The first test accepts two outcomes: a monitor that starts at
// revision 0 and is stopped again, or an error that begins with one of the listed calls. The
// second swaps a forwarding SessionEvents into its own Platform. That wrapper registers the
// monitor's class name before the monitor can, so the start must return the registration error and
// also leave a MonitorFailed event in the channel.
constexpr std::array<const char*, 7> k_set_up_calls = {
    "GetModuleHandleW(desktop monitor)", "RegisterClassW(desktop monitor)",
    "CreateWindowExW(desktop monitor)",  "WTSRegisterSessionNotification",
    "RegisterSuspendResumeNotification", "SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH)",
    "SetTimer(desktop recheck)",
};

TEST(DesktopMonitorWine, StartsAndStopsThroughTheRealCalls) {
  auto [sender, receiver] = make_channel<ControllerMessage>();
  auto started = start_desktop_monitor(platform::default_platform(), std::move(sender));
  if (!started) {
    // A system without one of the calls: the failed step names itself.
    bool named = false;
    for (const char* call : k_set_up_calls) {
      // The whole prefix has to match, for example "SetTimer(desktop recheck) failed: "; the
      // system's own text after it may vary.
      named = named || started.error().starts_with(std::string(call) + " failed: ");
    }
    EXPECT_TRUE(named) << started.error();
    std::printf("set-up refused: %s\n", started.error().c_str());
    return;
  }
  // A single loaded word carries both the capture flag and the revision, so the two belong to the
  // same moment.
  const DesktopState state = desktop_state_from_word((*started)->state_word().load());
  std::printf("capture allowed %d, revision %llu\n", state.capture_allowed ? 1 : 0,
              static_cast<unsigned long long>(state.revision));
  // Only the revision is fixed here; whether capture is allowed depends on the session the test
  // runs in.
  EXPECT_EQ(state.revision, 0u);
  stop_desktop_monitor(std::move(*started));
}

// Passes every call on, and takes the monitor's window class name first on the first thread id
// it is asked for, so that the monitor's own registration fails.
class ClassTakingSessionEvents final : public platform::SessionEvents {
 public:
  // Binds to the real services themselves, not to the Platform's pointers. It must therefore be
  // built before session_events is pointed at this object, or the calls would forward to
  // themselves.
  explicit ClassTakingSessionEvents(platform::Platform& real)
      : real_(*real.session_events), windows_(*real.window_manager) {}
  ~ClassTakingSessionEvents() override {
    if (!taken_.empty()) (void)windows_.unregister_class(taken_, module_);
  }

  // The name has to carry the id of the thread that asks, so the class is taken here and not in
  // the constructor: id 1234 gives "ZAVO.DesktopMonitor.1234". Later calls find taken_ set and
  // only forward.
  std::uint32_t current_thread_id() override {
    const std::uint32_t id = real_.current_thread_id();
    if (taken_.empty()) {
      module_ = windows_.module_handle().value_or(0);
      taken_ = "ZAVO.DesktopMonitor." + to_decimal(id);
      // Lets the callback capture the window manager itself instead of this object, and it stays
      // valid after the method returns.
      auto& windows = windows_;
      platform::WindowClass decoy{taken_, 0,
                                  [&windows](platform::WindowHandle window, std::uint32_t message,
                                             std::uintptr_t wparam, std::intptr_t lparam) {
                                    return windows.default_window_procedure(window, message, wparam,
                                                                            lparam);
                                  },
                                  module_};
      // An empty name records that nothing was taken: the destructor then unregisters nothing, and
      // took_class() reports it.
      if (!windows_.register_class(decoy)) taken_.clear();
    }
    return id;
  }
  Status<platform::Win32Error> register_session_notification(platform::WindowHandle window,
                                                             std::uint32_t flags) override {
    return real_.register_session_notification(window, flags);
  }
  Status<platform::Win32Error> unregister_session_notification(
      platform::WindowHandle window) override {
    return real_.unregister_session_notification(window);
  }
  Result<platform::PowerNotifyHandle, platform::Win32Error> register_suspend_resume_notification(
      platform::WindowHandle window, std::uint32_t flags) override {
    return real_.register_suspend_resume_notification(window, flags);
  }
  Status<platform::Win32Error> unregister_suspend_resume_notification(
      platform::PowerNotifyHandle registration) override {
    return real_.unregister_suspend_resume_notification(registration);
  }
  Result<platform::WinEventHookHandle, platform::Win32Error> set_win_event_hook(
      std::uint32_t event_min, std::uint32_t event_max, platform::WinEventProcedure procedure,
      std::uint32_t process_id, std::uint32_t thread_id, std::uint32_t flags) override {
    return real_.set_win_event_hook(event_min, event_max, std::move(procedure), process_id,
                                    thread_id, flags);
  }
  Status<platform::Win32Error> unhook_win_event(platform::WinEventHookHandle hook) override {
    return real_.unhook_win_event(hook);
  }
  Result<platform::DesktopHandle, platform::Win32Error> thread_desktop(
      std::uint32_t thread_id) override {
    return real_.thread_desktop(thread_id);
  }
  Result<std::uint32_t, platform::Win32Error> desktop_receives_input(
      platform::DesktopHandle desktop) override {
    return real_.desktop_receives_input(desktop);
  }

  bool took_class() const { return !taken_.empty(); }

 private:
  platform::SessionEvents& real_;
  platform::WindowManager& windows_;
  // Kept because the class must be unregistered with the same module it was registered under.
  platform::ModuleHandle module_ = 0;
  std::string taken_;
};

TEST(DesktopMonitorWine, ARefusedClassRegistrationGivesItsExactText) {
  // A local copy, so replacing session_events does not reach other tests.
  platform::Platform platform = platform::default_platform();
  ClassTakingSessionEvents events(platform);
  platform.session_events = &events;
  auto [sender, receiver] = make_channel<ControllerMessage>();
  auto started = start_desktop_monitor(platform, std::move(sender));
  // Checked first, so that a decoy that could not be registered is not mistaken for a fault of the
  // monitor.
  ASSERT_TRUE(events.took_class());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(),
            "RegisterClassW(desktop monitor) failed: " +
                platform::win32_error_text(platform::k_error_class_already_exists));
  // try_recv does not wait: the failure event must already be queued when the start returns.
  auto told = receiver.try_recv();
  ASSERT_TRUE(told);
  EXPECT_EQ(std::get<ControllerMessage::DesktopEvent>(told->value).kind,
            DesktopEventKind::MonitorFailed);
}

}  // namespace
}  // namespace zavo::controller
