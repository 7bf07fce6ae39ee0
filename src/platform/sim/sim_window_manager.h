#pragma once
// The simulated machine's window manager: a class registry (names compared without regard to
// case; a name registered twice is refused), windows owned by their creating thread, one
// message queue per thread with posted and sent messages, WM_QUIT and timers on the machine's
// clock, and the wait for events or queue input. Events from any backend's unnamed events
// (LocalEvent) can be waited on; the wait never polls.
//
// Delivery follows Windows: a retrieval first runs the procedures of the messages sent to the
// thread's windows, then returns posted messages in order, then WM_QUIT, then due WM_TIMERs.
// DestroyWindow runs the procedure's WM_DESTROY before it returns and drops the window's timers
// and queued messages. Character messages are not made (TranslateMessage answers false).
//
// Fault operations: the constants below, one per call.
//
// Thread safety: every member may be called from any thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/sim/faults.h"
#include "platform/window_manager.h"

namespace zavo::platform::sim {

class Machine;

inline constexpr FaultOperation k_fault_get_module_handle{"WindowManager.GetModuleHandleW"};
inline constexpr FaultOperation k_fault_register_class{"WindowManager.RegisterClassW"};
inline constexpr FaultOperation k_fault_unregister_class{"WindowManager.UnregisterClassW"};
inline constexpr FaultOperation k_fault_create_window{"WindowManager.CreateWindowExW"};
inline constexpr FaultOperation k_fault_destroy_window{"WindowManager.DestroyWindow"};
inline constexpr FaultOperation k_fault_post_message{"WindowManager.PostMessageW"};
inline constexpr FaultOperation k_fault_wait{"WindowManager.MsgWaitForMultipleObjectsEx"};
inline constexpr FaultOperation k_fault_set_timer{"WindowManager.SetTimer"};
inline constexpr FaultOperation k_fault_kill_timer{"WindowManager.KillTimer"};

// The program's module, as GetModuleHandleW(nullptr) gives it.
inline constexpr ModuleHandle k_sim_module = 0x140000000;

// What a test can see of a window.
struct SimWindow {
  WindowHandle handle = 0;
  std::string class_name;
  std::string title;
  std::uint32_t ex_style = 0;
  std::uint32_t style = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  WindowHandle parent = 0;
  bool visible = false;
};

class SimWindowManager final : public WindowManager {
 public:
  explicit SimWindowManager(Machine& machine);
  SimWindowManager(const SimWindowManager&) = delete;
  SimWindowManager& operator=(const SimWindowManager&) = delete;

  Result<ModuleHandle, Win32Error> module_handle() override;
  Status<Win32Error> register_class(const WindowClass& window_class) override;
  Status<Win32Error> unregister_class(std::string_view name, ModuleHandle module) override;
  Result<WindowHandle, Win32Error> create_window(const WindowCreation& creation) override;
  bool show_window(WindowHandle window, std::int32_t command) override;
  Status<Win32Error> destroy_window(WindowHandle window) override;
  Status<Win32Error> post_message(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam) override;
  void post_quit_message(std::int32_t exit_code) override;
  std::optional<WindowMessage> peek_message(WindowHandle window, std::uint32_t first,
                                            std::uint32_t last, std::uint32_t remove) override;
  bool translate_message(const WindowMessage& message) override;
  std::intptr_t dispatch_message(const WindowMessage& message) override;
  std::intptr_t default_window_procedure(WindowHandle window, std::uint32_t message,
                                         std::uintptr_t wparam, std::intptr_t lparam) override;
  Result<MessageWait, Win32Error> wait_for_events_or_input(std::span<Event* const> events,
                                                           std::optional<Duration> timeout,
                                                           std::uint32_t wake_mask,
                                                           std::uint32_t flags) override;
  Result<std::uintptr_t, Win32Error> set_timer(WindowHandle window, std::uintptr_t id,
                                               std::uint32_t elapse_ms) override;
  Status<Win32Error> kill_timer(WindowHandle window, std::uintptr_t id) override;

  // What the user or the system does to the windows. WM_CLOSE is posted to the window, as
  // the close button does; WM_DISPLAYCHANGE is sent to every top-level window and delivered on
  // its thread at its next retrieval.
  Status<Win32Error> inject_close(WindowHandle window);
  void broadcast_display_change(std::uint32_t bits_per_pixel, std::uint16_t width,
                                std::uint16_t height);

  // Work another family hands a thread to do while it pumps, as Windows delivers low-level
  // hook calls: done at every peek, and inside every wait without ending it. `pending` is asked
  // with this window manager's lock held; `run` is called without it, on the pumping thread.
  struct PumpWork {
    std::function<bool()> pending;
    std::function<void()> run;
  };
  void set_pump_work(PumpWork work);
  // Has every waiting thread look at its pump work again.
  void wake_waiters();

  std::optional<SimWindow> window(WindowHandle handle);
  std::vector<SimWindow> windows();
  // The registered class names, as registered, in the order of their folded names.
  std::vector<std::string> class_names();
  // How often a wait of any thread has returned.
  std::uint64_t wait_returns();

 private:
  struct Entry {
    WindowMessage message;
    bool sent = false;
  };
  struct Timer {
    WindowHandle window = 0;
    std::uintptr_t id = 0;
    Duration interval{};
    Instant due{};
  };
  struct Queue {
    std::deque<Entry> entries;
    bool quit = false;
    std::int32_t quit_code = 0;
    bool fresh = false;  // input arrived since the thread last looked at its queue
    std::vector<Timer> timers;
  };
  using ThreadId = std::uint64_t;  // never reused, unlike std::thread::id
  struct Window {
    SimWindow info;
    std::string class_key;
    ThreadId thread = 0;
    WindowProcedure procedure;
    bool destroying = false;
  };
  struct Class {
    WindowClass definition;
    std::size_t windows = 0;
  };
  // Everything behind the one lock. Watchers of events and the threads that used the window
  // manager hold it weakly: a thread's queue and windows go when the thread ends.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<ThreadId, Queue> queues;
    std::map<WindowHandle, Window> windows;
    std::map<std::string, Class> classes;  // by folded name
    PumpWork pump_work;
    void thread_ended(ThreadId thread);
  };
  // The calling thread, which from now on cleans up after itself in this window manager.
  ThreadId current_thread();

  // With state_->mutex held.
  Queue& queue_of(ThreadId thread);
  void push(ThreadId thread, Entry entry);
  bool has_input(Queue& queue, std::uint32_t wake_mask, bool already_queued);
  std::optional<Instant> next_timer(const Queue& queue) const;
  std::optional<WindowMessage> take_message(Queue& queue, WindowHandle window, std::uint32_t first,
                                            std::uint32_t last, std::uint32_t remove);
  std::intptr_t call_procedure(const WindowMessage& message);
  void run_pump_work();

  Clock& clock_;
  Faults& faults_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  WindowHandle next_window_ = 0x10010;
  std::uintptr_t next_thread_timer_ = 0x7F00;
  std::uint64_t wait_returns_ = 0;
};

// The machine's window manager, published in every process's Platform.
SimWindowManager& attach_window_manager(Machine& machine);

}  // namespace zavo::platform::sim
