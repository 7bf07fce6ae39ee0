/*
 * Runs a hidden window on its own thread and turns Windows notifications into one published word
 * and wake-up messages for the controller. The window procedure and the hook callback just append
 * to a queue; the loop takes one message, then drains that queue, where an event may probe the
 * desktop, move the state and be sent on. The starter blocks on a reply channel until set-up has
 * succeeded or failed. A stop arrives through an event, with a posted message as fallback, and the
 * thread undoes its own registrations. State, queue and tick budget need no lock because they stay
 * on that thread.
 */
#include "controller/desktop/monitor_thread.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "controller/desktop/events.h"
#include "diagnostics/log.h"
#include "platform/errors.h"
#include "platform/session_events.h"
#include "platform/window_manager.h"

namespace zavo::controller {
namespace {

using diagnostics::Level;
using platform::WindowHandle;

constexpr std::string_view k_module = "desktop-monitor";
constexpr std::string_view k_stage = "desktop-state";
constexpr const char* k_window_title = "ZAVO Desktop Monitor";
// Posted to the hidden window when the stop event cannot be signalled.
constexpr std::uint32_t k_stop_message = 0x8000;  // WM_APP

using Reply = Status<std::string>;

std::string call_failed(std::string_view call, platform::Win32Error code) {
  return std::string(call) + " failed: " + platform::win32_error_text(code);
}

void log_error(std::string message) {
  diagnostics::log_event_string(Level::Error, k_module, k_stage, std::nullopt, std::move(message));
}

// The monitor thread: its window, its registrations, its state and its event queue. Everything
// here lives on that thread; the window procedure and the WinEvent callback run on it while it
// dispatches messages.
class MonitorThread {
 public:
  // Dereferences the two platform services unchecked: `start_desktop_monitor` has refused a
  // platform without them. `stop` and `shared` are held by reference and must outlive the thread.
  MonitorThread(platform::Platform& platform, platform::Event& stop, DesktopMonitorShared& shared,
                ControllerSender controller)
      : windows_(*platform.window_manager),
        session_(*platform.session_events),
        stop_(stop),
        shared_(shared),
        controller_(std::move(controller)) {}

  // Sets up, sends the success reply and runs until stopped; the error text of a failure, by
  // then torn down.
  Reply run_desktop_monitor(const Sender<Reply>& reply) {
    // A failed set-up returns before the success reply is sent, so the one reply the starter reads
    // is the failure that `monitor_thread_main` sends.
    if (auto set_up = set_up_monitor(); !set_up) return set_up;
    (void)reply.send(Reply{});
    return loop();
  }

  // After a failure: capture is not allowed any more, and the controller hears of it.
  void report_failure(const std::string& text) {
    // Must come before the flag is cleared, since it asks whether this failure interrupts
    // anything. Allowed at revision 4 (word 9) becomes not allowed at revision 5 (word 10); if
    // capture was already off, the revision stays.
    if (state_.capture_allowed()) ++state_.revision;
    state_.input_desktop = false;
    publish();
    log_error(text);
    (void)controller_.send(
        ControllerMessage{ControllerMessage::DesktopEvent{DesktopEventKind::MonitorFailed}});
  }

 private:
  // The order matters: the window exists before the registrations that name it, and the first
  // probe comes after them, so a change during set-up is queued and handled later instead of being
  // missed.
  Reply set_up_monitor() {
    auto module = windows_.module_handle();
    if (!module) return fail(call_failed("GetModuleHandleW(desktop monitor)", module.error()));
    module_ = *module;

    // The thread id keeps the class name apart from that of another monitor thread in the same
    // process: thread 4120 registers "ZAVO.DesktopMonitor.4120".
    class_name_ = "ZAVO.DesktopMonitor." + to_decimal(session_.current_thread_id());
    // The procedure captures `this`, so the object has to stay at its address until the teardown
    // has destroyed the window and unregistered the class.
    platform::WindowClass window_class{class_name_, 0,
                                       [this](WindowHandle window, std::uint32_t message,
                                              std::uintptr_t wparam, std::intptr_t lparam) {
                                         return desktop_monitor_wndproc(window, message, wparam,
                                                                        lparam);
                                       },
                                       module_};
    if (auto registered = windows_.register_class(window_class); !registered) {
      return fail(call_failed("RegisterClassW(desktop monitor)", registered.error()));
    }
    // Such marks are set only after the call succeeded; the teardown reads them, so a set-up that
    // breaks off half-way undoes just what it had done.
    class_registered_ = true;

    auto failed = [this](std::string text) -> Reply {
      desktop_monitor_teardown();
      return fail(std::move(text));
    };
    // The styles leave out WS_VISIBLE, so the window is never shown by its creation; the extended
    // ones keep it from being activated and out of the taskbar.
    platform::WindowCreation creation;
    creation.ex_style = platform::k_ws_ex_noactivate | platform::k_ws_ex_toolwindow;
    creation.class_name = class_name_;
    creation.title = k_window_title;
    creation.style = platform::k_ws_popup;
    creation.module = module_;
    auto window = windows_.create_window(creation);
    if (!window) return failed(call_failed("CreateWindowExW(desktop monitor)", window.error()));
    window_ = *window;
    // Published for `stop()`, which runs on another thread and posts to this window when the stop
    // event cannot be set.
    shared_.window.store(window_);

    if (auto registered =
            session_.register_session_notification(window_, platform::k_notify_for_this_session);
        !registered) {
      return failed(call_failed("WTSRegisterSessionNotification", registered.error()));
    }
    session_registered_ = true;

    auto power = session_.register_suspend_resume_notification(
        window_, platform::k_device_notify_window_handle);
    if (!power) return failed(call_failed("RegisterSuspendResumeNotification", power.error()));
    power_ = *power;

    // The same event as lower and upper bound narrows the hook to desktop switches, and the two
    // zeros take them from any process and thread. Out of context means the callback runs on this
    // thread while it fetches messages, so it depends on the loop.
    auto hook = session_.set_win_event_hook(
        platform::k_event_system_desktopswitch, platform::k_event_system_desktopswitch,
        [this](platform::WinEventHookHandle, std::uint32_t event, WindowHandle, std::int32_t,
               std::int32_t, std::uint32_t, std::uint32_t time) { win_event(event, time); },
        0, 0, platform::k_winevent_outofcontext);
    if (!hook) {
      return failed(call_failed("SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH)", hook.error()));
    }
    hook_ = *hook;

    // The first look at the desktop is the baseline: nobody is told of it.
    state_ = DesktopMonitorState{};
    state_.input_desktop = probe_input_desktop();
    publish();

    // With capture allowed by the baseline this starts no timer. Otherwise re-probing begins at
    // once, because a desktop that was away at start-up may come back without a notification.
    if (auto armed = desktop_recheck_timer(true); !armed) return failed(armed.error());
    return {};
  }

  Reply loop() {
    for (;;) {
      platform::Event* events[] = {&stop_};
      // The input-available flag makes the wait return for messages that are already in the queue
      // but were seen by an earlier peek; without it the thread could sleep on them until new
      // input came.
      auto woke = windows_.wait_for_events_or_input(events, platform::k_wait_forever,
                                                    platform::k_qs_allinput,
                                                    platform::k_mwmo_inputavailable);
      if (!woke) {
        desktop_monitor_teardown();
        return fail(call_failed("MsgWaitForMultipleObjectsEx(desktop monitor)", woke.error()));
      }
      if (woke->kind == platform::MessageWait::Kind::Object) {
        desktop_monitor_teardown();
        return {};
      }
      // One message at a time, each followed by the events its dispatch queued.
      for (;;) {
        // The zero filters take messages for any window of this thread and its thread messages
        // too, so nothing stays behind to wake the wait again.
        auto message = windows_.peek_message(0, 0, 0, platform::k_pm_remove);
        if (message && message->window == window_ && message->message == k_stop_message) {
          desktop_monitor_teardown();
          return {};
        }
        if (message) windows_.dispatch_message(*message);
        // Runs even when the peek returned no message: the peek itself can deliver WinEvent
        // callbacks and sent messages, and these may have queued events. Breaking out first would
        // leave them unhandled until the next wake-up.
        if (auto handled = handle_queued(); !handled) {
          desktop_monitor_teardown();
          return handled;
        }
        if (!message) break;
      }
    }
  }

  Reply handle_queued() {
    while (!queue_.empty()) {
      // Copied and removed before it is handled, so the handler may see the queue grow without
      // harm; the loop also takes what was added meanwhile.
      const QueuedDesktopEvent event = queue_.front();
      queue_.pop_front();
      if (auto handled = handle_event(event); !handled) return handled;
    }
    return {};
  }

  Reply handle_event(const QueuedDesktopEvent& event) {
    if (event.kind == DesktopEventKind::DisplaysChanged) {
      // Only passed on: the controller gives recoveries that ran out another chance.
      (void)controller_.send(ControllerMessage{ControllerMessage::DesktopEvent{event.kind}});
      return {};
    }
    if (event.kind == DesktopEventKind::Rechecked) {
      // Once the budget is spent, ticks wait for the next arming: the timer stops.
      if (ticks_ == 0) {
        (void)windows_.kill_timer(window_, k_desktop_recheck_timer);
        return {};
      }
      // The tick is taken before the probe, so a budget of 10 gives ten probes. The tenth leaves
      // 0, and unless the step arms the timer again, `desktop_recheck_timer` then stops it.
      --ticks_;
    }
    // An event that does not probe skips the call and passes false, which is how a lock or a
    // suspension turns `input_desktop` off.
    const bool input = desktop_event_probes(event.kind) && probe_input_desktop();
    const DesktopStep step = apply_desktop_event(state_, event, input);
    // Published before the message is sent: the controller woken by it reads the word and must
    // find the new state there, not the one before.
    publish();
    // A recheck that finds nothing new ends here without a log line or a wake-up, so the
    // half-second ticks stay silent.
    if (step.revision_grew || step.capture_changed) {
      diagnostics::log_event_fmt(
          Level::Info, k_module, k_stage, std::nullopt, desktop_event_name(event.kind),
          ": capture_allowed=", state_.capture_allowed(), ", revision=", state_.revision);
      (void)controller_.send(ControllerMessage{ControllerMessage::DesktopEvent{event.kind}});
    }
    return desktop_recheck_timer(step.arm);
  }

  // Whether this thread's desktop receives user input; a failed look counts as no.
  bool probe_input_desktop() {
    // Looks at the desktop this thread is attached to, not at whichever one is in front. While a
    // lock screen or a secure prompt has the input, the answer is therefore no.
    auto desktop = session_.thread_desktop(session_.current_thread_id());
    if (!desktop) {
      log_error(call_failed("GetThreadDesktop", desktop.error()));
      return false;
    }
    auto io = session_.desktop_receives_input(*desktop);
    if (!io) {
      log_error(call_failed("GetUserObjectInformationW(UOI_IO)", io.error()));
      return false;
    }
    return *io != 0;
  }

  // A desktop that is back without a word (a prompt or lock screen that left unannounced) is
  // found by a few re-probes. Nothing to look for while the session is away, the machine
  // sleeps or capture is allowed.
  Reply desktop_recheck_timer(bool arm) {
    // Tested before `arm`, so a request to arm is dropped when the state no longer wants it.
    // Clearing the budget also makes a tick that was already queued count for nothing.
    if (state_.session_inactive || state_.suspended || state_.capture_allowed()) {
      ticks_ = 0;
      (void)windows_.kill_timer(window_, k_desktop_recheck_timer);
      return {};
    }
    if (!arm) {
      // The last tick of the budget stops the timer, which would only tick to be ignored.
      if (ticks_ == 0) (void)windows_.kill_timer(window_, k_desktop_recheck_timer);
      return {};
    }
    // Arming refills the budget instead of adding to it: with 3 ticks left it is 10 again, about 5
    // seconds at 500 ms. Setting a timer with the same window and id replaces the running one, so
    // there are never two.
    ticks_ = k_desktop_recheck_ticks;
    if (auto set = windows_.set_timer(window_, k_desktop_recheck_timer, k_desktop_recheck_ms);
        !set) {
      return fail(call_failed("SetTimer(desktop recheck)", set.error()));
    }
    return {};
  }

  void publish() {
    // Flag and revision go out in one store, so a reader never pairs an old flag with a new
    // revision. Allowed at revision 3 is stored as 7. The release pairs with the acquire in
    // `read_desktop_state`.
    shared_.word.store(desktop_state_word({state_.capture_allowed(), state_.revision}),
                       std::memory_order_release);
  }

  // Only queues; probing, publishing and teardown wait until the dispatch is over. It also runs
  // inside `create_window`, before `window_` is set, and so passes on the `window` it was given.
  std::intptr_t desktop_monitor_wndproc(WindowHandle window, std::uint32_t message,
                                        std::uintptr_t wparam, std::intptr_t lparam) noexcept {
    const DesktopMessageAnswer answer = desktop_message_answer(message, wparam);
    if (answer.queued) queue_.push_back({*answer.queued, 0});
    if (answer.result) return *answer.result;
    return windows_.default_window_procedure(window, message, wparam, lparam);
  }

  void win_event(std::uint32_t event, std::uint32_t time) noexcept {
    if (event == platform::k_event_system_desktopswitch) {
      queue_.push_back({DesktopEventKind::Switched, time});
    }
  }

  // Undoes what the set-up did, latest first; a step that fails is logged and the rest go on.
  void desktop_monitor_teardown() {
    if (hook_) {
      if (auto done = session_.unhook_win_event(*hook_); !done) {
        log_error(call_failed("UnhookWinEvent", done.error()));
      }
      hook_.reset();
    }
    if (power_) {
      if (auto done = session_.unregister_suspend_resume_notification(*power_); !done) {
        log_error(call_failed("UnregisterSuspendResumeNotification", done.error()));
      }
      power_.reset();
    }
    if (session_registered_) {
      if (auto done = session_.unregister_session_notification(window_); !done) {
        log_error(call_failed("WTSUnRegisterSessionNotification", done.error()));
      }
      session_registered_ = false;
    }
    if (window_ != 0) {
      // Withdrawn first, so that a `stop()` from here on finds 0 and not the handle of a window
      // about to go.
      shared_.window.store(0);
      if (auto done = windows_.destroy_window(window_); !done) {
        log_error(call_failed("DestroyWindow(desktop monitor)", done.error()));
      }
      window_ = 0;
    }
    if (class_registered_) {
      if (auto done = windows_.unregister_class(class_name_, module_); !done) {
        log_error(call_failed("UnregisterClassW(desktop monitor)", done.error()));
      }
      class_registered_ = false;
    }
  }

  platform::WindowManager& windows_;
  platform::SessionEvents& session_;
  platform::Event& stop_;
  DesktopMonitorShared& shared_;
  ControllerSender controller_;

  DesktopMonitorState state_;
  std::deque<QueuedDesktopEvent> queue_;
  // Rechecks left in the current arming; 0 means that a tick is ignored.
  std::uint32_t ticks_ = 0;

  platform::ModuleHandle module_ = 0;
  std::string class_name_;
  bool class_registered_ = false;
  WindowHandle window_ = 0;
  bool session_registered_ = false;
  std::optional<platform::PowerNotifyHandle> power_;
  std::optional<platform::WinEventHookHandle> hook_;
};

// Body of the thread. A normal stop ends silently; a failure, in set-up or later, is first
// published and sent to the controller, and only then offered as a reply. The outcome is moved
// last because its text is needed before.
void monitor_thread_main(platform::Platform& platform, platform::Event& stop,
                         DesktopMonitorShared& shared, ControllerSender controller,
                         const Sender<Reply>& reply) {
  MonitorThread monitor(platform, stop, shared, std::move(controller));
  Reply outcome = monitor.run_desktop_monitor(reply);
  if (outcome) return;
  monitor.report_failure(outcome.error());
  // Read during start-up only; afterwards nobody listens and it is dropped.
  (void)reply.send(std::move(outcome));
}

}  // namespace

DesktopMonitorHandle::DesktopMonitorHandle(platform::WindowManager& windows,
                                           std::unique_ptr<platform::Event> stop,
                                           std::unique_ptr<DesktopMonitorShared> shared,
                                           platform::NamedThread thread)
    : windows_(windows),
      stop_(std::move(stop)),
      shared_(std::move(shared)),
      thread_(std::move(thread)) {}

DesktopMonitorHandle::~DesktopMonitorHandle() {
  stop();
}

void DesktopMonitorHandle::stop() {
  // An empty `stop_` marks a monitor already stopped or given up, so the destructor may call this
  // again after `stop_desktop_monitor` did.
  if (!stop_) return;
  if (auto set = stop_->set(); !set) {
    log_error(call_failed("SetEvent(desktop monitor stop)", set.error()));
    // The thread would wait for the event for ever; its window hears the stop instead.
    if (const std::uintptr_t window = shared_->window.load(); window != 0) {
      if (auto posted = windows_.post_message(window, k_stop_message, 0, 0); !posted) {
        log_error(call_failed("PostMessageW(desktop monitor stop)", posted.error()));
        // Nothing reaches the thread: it is left running, and what it uses stays with it.
        thread_.detach();
        (void)stop_.release();
        (void)shared_.release();
        return;
      }
    }
  }
  // The join comes before the event is closed, because the thread waits on that event until it
  // ends. `shared_` is kept, so `state_word()` can still be read after a joined stop.
  if (thread_.joinable()) {
    if (auto joined = thread_.join(); !joined) log_error("desktop monitor thread panicked");
  }
  // Closing the event reports nothing: its handle goes with the object.
  stop_.reset();
}

Result<std::unique_ptr<DesktopMonitorHandle>> start_desktop_monitor(platform::Platform& platform,
                                                                    ControllerSender controller) {
  if (platform.kernel == nullptr || platform.window_manager == nullptr ||
      platform.session_events == nullptr) {
    return fail("desktop monitor needs windows and session notifications, which this build lacks");
  }
  auto stop = platform.kernel->create_unnamed_event(true, false);
  if (!stop) return fail(call_failed("CreateEventW(desktop monitor)", stop.error()));
  auto shared = std::make_unique<DesktopMonitorShared>();
  auto [reply_sender, replies] = make_channel<Reply>();

  // The references are to the objects behind the two pointers, not to the pointers themselves, so
  // they stay valid when both pointers move into the handle below.
  auto thread =
      platform::NamedThread::spawn("zavo-desktop", [&platform, &event = **stop, &state = *shared,
                                                    controller = std::move(controller),
                                                    reply = std::move(reply_sender)]() mutable {
        monitor_thread_main(platform, event, state, std::move(controller), reply);
      });
  if (!thread) return fail("desktop monitor thread creation failed: " + thread.error());

  // Built before the reply is awaited, so a failed start is cleaned up the same way as a running
  // monitor: the stop joins the thread, and then the event and the shared block go.
  auto handle = std::make_unique<DesktopMonitorHandle>(*platform.window_manager, std::move(*stop),
                                                       std::move(shared), std::move(*thread));
  // Three outcomes: a success returns the running monitor, an error reply passes on its text, and
  // no reply at all means the thread ended without sending one.
  auto reply = replies.recv();
  if (reply && *reply) return handle;
  stop_desktop_monitor(std::move(handle));
  if (reply) return fail(std::move(reply->error()));
  return fail("desktop monitor startup failed: the monitor thread ended without replying");
}

void stop_desktop_monitor(std::unique_ptr<DesktopMonitorHandle> handle) {
  if (handle) handle->stop();
}

DesktopMonitorStarter desktop_monitor_starter(platform::Platform& platform) {
  // Captures the platform by reference, and hands the concrete handle on as the interface the
  // controller knows.
  return [&platform](ControllerSender controller) -> Result<std::unique_ptr<DesktopMonitor>> {
    auto started = start_desktop_monitor(platform, std::move(controller));
    if (!started) return fail(std::move(started.error()));
    return std::unique_ptr<DesktopMonitor>(std::move(*started));
  };
}

}  // namespace zavo::controller
