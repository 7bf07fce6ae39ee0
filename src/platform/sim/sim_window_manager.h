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
// Windows of other processes are scripted with `add_foreign_window`: a restored rectangle, a
// maximized or minimized state, visibility, extended style and cloak, and how the window answers
// a move (at once or after a delay on the machine's clock, not at all, or somewhere else). A
// zoomed window fills the work area of the monitor holding its restored rectangle. Asynchronous
// moves and ShowWindowAsync commands are handled in the order they were made, each after the
// window's delay; SetWindowPlacement is handled at once, its normal rectangle following the
// window's move response. A window can stay maximized: it ignores every request to restore. The
// monitors are the display model's listed outputs; each has a work area inside it (the primary's by
// default loses a 40-pixel taskbar along its bottom edge), and a placement's normal rectangle is in
// the workspace coordinates of the monitor that holds most of it, or in screen coordinates for a
// WS_EX_TOOLWINDOW window. The windows this process creates answer the same reads, with their
// process's id. EnumWindows reports the top-level windows in the order they were made (no Z order
// is kept). The desktop window is a handle of its own that EnumWindows does not report; no shell
// window runs unless a test names one. A child window of this process is placed in its parent's
// client coordinates (a foreign child's rectangle is in screen coordinates); its parent may be a
// foreign window. FindWindowW and FindWindowExW search in the order the windows were made.
// DestroyWindow sends WM_DESTROY, then WM_NCDESTROY.
//
// A thread whose event loop does not wait here (the Linux programs' UI thread, which runs the
// toolkit's own loop) sets an input-queued notice: it is called when something is queued for
// the thread, a hook call waits for it, or one of its timers comes due (on the virtual clock
// when time moves past it; on a real clock a watcher thread waits for the next one), once until
// the thread peeks again.
//
// Fault operations: the constants below, one per call.
//
// Thread safety: every member may be called from any thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
// Sharing a window with the processes beside this one (no Windows call: Windows shares them all).
inline constexpr FaultOperation k_fault_share_window{"WindowManager.ShareWindow"};
inline constexpr FaultOperation k_fault_wait{"WindowManager.MsgWaitForMultipleObjectsEx"};
inline constexpr FaultOperation k_fault_set_timer{"WindowManager.SetTimer"};
inline constexpr FaultOperation k_fault_kill_timer{"WindowManager.KillTimer"};
// GetClassNameW returns 0 when it "fails"; the code is ignored.
inline constexpr FaultOperation k_fault_get_class_name{"WindowManager.GetClassNameW"};
inline constexpr FaultOperation k_fault_get_window_rect{"WindowManager.GetWindowRect"};
inline constexpr FaultOperation k_fault_get_window_placement{"WindowManager.GetWindowPlacement"};
inline constexpr FaultOperation k_fault_set_window_pos{"WindowManager.SetWindowPos"};
inline constexpr FaultOperation k_fault_get_monitor_info{"WindowManager.GetMonitorInfoW"};
inline constexpr FaultOperation k_fault_set_window_placement{"WindowManager.SetWindowPlacement"};
// ShowWindowAsync answers false when it "fails"; the code is ignored.
inline constexpr FaultOperation k_fault_show_window_async{"WindowManager.ShowWindowAsync"};
inline constexpr FaultOperation k_fault_enum_windows{"WindowManager.EnumWindows"};
// The code is the HRESULT DwmGetWindowAttribute returns.
inline constexpr FaultOperation k_fault_dwm_get_window_attribute{
    "WindowManager.DwmGetWindowAttribute"};
inline constexpr FaultOperation k_fault_dwm_set_window_attribute{
    "WindowManager.DwmSetWindowAttribute"};
inline constexpr FaultOperation k_fault_enum_child_windows{"WindowManager.EnumChildWindows"};
inline constexpr FaultOperation k_fault_open_process{"WindowManager.OpenProcess"};
inline constexpr FaultOperation k_fault_query_image_name{
    "WindowManager.QueryFullProcessImageNameW"};
inline constexpr FaultOperation k_fault_register_window_message{
    "WindowManager.RegisterWindowMessageW"};
inline constexpr FaultOperation k_fault_get_client_rect{"WindowManager.GetClientRect"};
inline constexpr FaultOperation k_fault_screen_to_client{"WindowManager.ScreenToClient"};
inline constexpr FaultOperation k_fault_change_window_message_filter{
    "WindowManager.ChangeWindowMessageFilterEx"};
// SetForegroundWindow answers false when it "fails"; the code is ignored.
inline constexpr FaultOperation k_fault_set_foreground_window{"WindowManager.SetForegroundWindow"};
// SetThreadDpiAwarenessContext answers 0 and switches nothing when it "fails".
inline constexpr FaultOperation k_fault_set_thread_dpi_awareness{
    "WindowManager.SetThreadDpiAwarenessContext"};

// The program's module, as GetModuleHandleW(nullptr) gives it.
inline constexpr ModuleHandle k_sim_module = 0x140000000;
// GetDesktopWindow's handle, unless a test names another.
inline constexpr WindowHandle k_sim_desktop_window = 0x10004;
// DPI awareness contexts as Windows hands them out: every thread starts per-monitor aware (v2),
// as the programs set the process up, and the windows this process creates have that awareness.
inline constexpr DpiAwarenessContext k_sim_dpi_unaware = -1;
inline constexpr DpiAwarenessContext k_sim_dpi_system_aware = -2;
inline constexpr DpiAwarenessContext k_sim_dpi_per_monitor_aware_v2 = -4;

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

// How a window of another process answers SetWindowPos.
struct SimMoveResponse {
  enum class Kind {
    Apply,   // lands where it was asked to
    Ignore,  // stays where it is
    Snap,    // lands on `snap_to` instead
  } kind = Kind::Apply;
  Duration delay{};  // an asynchronous request lands this long after the call
  ScreenRect snap_to;
  friend bool operator==(const SimMoveResponse&, const SimMoveResponse&) = default;
};

// A top-level window of another process.
struct SimForeignWindow {
  std::uint32_t process_id = 4000;
  std::uint32_t thread_id = 4004;
  std::u16string class_name = u"SimDocument";
  std::u16string title = u"";
  std::uint32_t ex_style = 0;
  ScreenRect normal;  // the restored rectangle, screen coordinates
  bool maximized = false;
  bool minimized = false;
  bool visible = true;
  bool stays_maximized = false;       // a restore request leaves it zoomed
  std::uint32_t cloaked = 0;          // k_dwm_cloaked_* bits
  std::uint32_t placement_flags = 0;  // WINDOWPLACEMENT flags, as last set
  std::uint32_t dpi = 96;
  SimMoveResponse moves;
  WindowHandle parent = 0;  // a child of that window; 0 for a top-level window
  DpiAwarenessContext dpi_awareness = k_sim_dpi_per_monitor_aware_v2;
  friend bool operator==(const SimForeignWindow&, const SimForeignWindow&) = default;
};

// Where a foreign window is now.
struct SimForeignState {
  WindowHandle handle = 0;
  SimForeignWindow window;
  ScreenRect outer;
  bool move_pending = false;  // an asynchronous move or show command not handled yet
  friend bool operator==(const SimForeignState&, const SimForeignState&) = default;
};

// Top-level windows shared between processes that each run a machine of their own (the Linux
// programs, whose named objects are real): what share_window publishes, and where find_window,
// window_thread_process_id and post_message turn when a class has no window on this machine.
// One window per class name; only registered messages cross, by name. The window manager calls
// it without its own lock held.
class SharedWindows {
 public:
  virtual ~SharedWindows() = default;
  // A registered message for a published window: its name and parameters.
  using Deliver =
      std::function<void(std::string_view message, std::uintptr_t wparam, std::intptr_t lparam)>;
  // Publishes this process's window of `class_name`; `deliver` may be called on any thread
  // until `withdraw` returns.
  virtual Status<Win32Error> publish(std::string_view class_name, std::uint32_t process_id,
                                     std::uint32_t thread_id, Deliver deliver) = 0;
  virtual void withdraw(std::string_view class_name) = 0;
  struct Found {
    std::uint32_t process_id = 0;
    std::uint32_t thread_id = 0;
  };
  // Another process's published window of that class; nothing when none runs.
  virtual std::optional<Found> find(std::string_view class_name) = 0;
  virtual Status<Win32Error> post(std::string_view class_name, std::string_view message,
                                  std::uintptr_t wparam, std::intptr_t lparam) = 0;
  // Publishes this process's window of `class_name` again when what others read of it is no
  // longer this window's (something wrote over it); nothing when it is intact.
  virtual Status<Win32Error> renew(std::string_view class_name) = 0;
};

class SimWindowManager final : public WindowManager {
 public:
  explicit SimWindowManager(Machine& machine);
  ~SimWindowManager() override;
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

  bool is_window(WindowHandle window) override;
  bool is_iconic(WindowHandle window) override;
  bool is_zoomed(WindowHandle window) override;
  WindowThreadProcess window_thread_process_id(WindowHandle window) override;
  std::int32_t class_name(WindowHandle window, std::span<char16_t> buffer) override;
  std::int32_t window_text(WindowHandle window, std::span<char16_t> buffer) override;
  Result<ScreenRect, Win32Error> window_rect(WindowHandle window) override;
  Result<WindowPlacement, Win32Error> window_placement(WindowHandle window,
                                                       std::uint32_t length) override;
  Status<Win32Error> set_window_pos(WindowHandle window, WindowHandle insert_after, std::int32_t x,
                                    std::int32_t y, std::int32_t width, std::int32_t height,
                                    std::uint32_t flags) override;
  MonitorHandle monitor_from_rect(const ScreenRect& rect, std::uint32_t flags) override;
  MonitorHandle monitor_from_window(WindowHandle window, std::uint32_t flags) override;
  Result<MonitorInfo, Win32Error> monitor_info(MonitorHandle monitor, std::uint32_t size) override;
  std::uint32_t dpi_for_window(WindowHandle window) override;
  bool is_window_visible(WindowHandle window) override;
  WindowHandle desktop_window() override;
  WindowHandle shell_window() override;
  std::uint32_t window_ex_style(WindowHandle window) override;
  Result<std::uint32_t, HResult> window_cloaked(WindowHandle window) override;
  // The outer rectangle: the simulated windows draw no invisible resize border.
  Result<ScreenRect, HResult> extended_frame_bounds(WindowHandle window) override;
  // Kept for this process's own windows; another process's window refuses it.
  Status<HResult> set_window_corner_preference(WindowHandle window,
                                               std::uint32_t preference) override;
  Status<Win32Error> set_window_placement(WindowHandle window,
                                          const WindowPlacement& placement) override;
  bool show_window_async(WindowHandle window, std::int32_t command) override;
  Status<Win32Error> enumerate_windows(const std::function<bool(WindowHandle)>& visit) override;
  Status<Win32Error> enumerate_child_windows(
      WindowHandle parent, const std::function<bool(WindowHandle)>& visit) override;
  Result<std::u16string, Win32Error> process_image_name(std::uint32_t process_id) override;
  WindowHandle window_from_point(ScreenPoint point) override;
  WindowHandle root_ancestor(WindowHandle window) override;
  Result<std::uint32_t, Win32Error> register_window_message(std::string_view name) override;
  WindowHandle find_window(std::string_view class_name) override;
  WindowHandle find_window_ex(WindowHandle parent, WindowHandle child_after,
                              std::string_view class_name) override;
  WindowHandle parent_window(WindowHandle window) override;
  Result<ScreenRect, Win32Error> client_rect(WindowHandle window) override;
  Result<ScreenPoint, Win32Error> screen_to_client(WindowHandle window, ScreenPoint point) override;
  bool set_foreground_window(WindowHandle window) override;
  Status<Win32Error> allow_message(WindowHandle window, std::uint32_t message,
                                   std::uint32_t action) override;
  DpiAwarenessContext window_dpi_awareness_context(WindowHandle window) override;
  DpiAwarenessContext set_thread_dpi_awareness_context(DpiAwarenessContext context) override;
  bool set_input_queued_notice(std::function<void()> notice) override;
  // Without shared windows set, every window of the machine is found already and this only
  // checks the window.
  Status<Win32Error> share_window(WindowHandle window) override;

  // Where windows of other processes of the real machine are found; set before any window is
  // shared, kept for the window manager's life.
  void set_shared_windows(SharedWindows* shared);

  // The calling thread's DPI awareness context.
  DpiAwarenessContext thread_dpi_awareness();
  // The last window SetForegroundWindow brought forward; 0 for none.
  WindowHandle foreground_window();
  // The messages let through the window's message filter, in the order they were allowed.
  std::vector<std::uint32_t> allowed_messages(WindowHandle window);
  // Sends a registered message to every top-level window of this process, as a broadcast
  // does: delivered on each window's thread at its next retrieval.
  void broadcast_registered_message(std::string_view name);

  // Other processes' windows. `reuse_handle` puts a new window under a handle whose window
  // went, as Windows may hand a handle value out again.
  WindowHandle add_foreign_window(const SimForeignWindow& window);
  void vanish(WindowHandle window);
  void reuse_handle(WindowHandle window, const SimForeignWindow& replacement);
  void set_move_response(WindowHandle window, const SimMoveResponse& response);
  // What GetDesktopWindow and GetShellWindow answer.
  void set_desktop_window(WindowHandle window);
  void set_shell_window(WindowHandle window);
  // The full image path of a process; a process without one cannot be opened.
  void set_process_image(std::uint32_t process_id, std::u16string image);
  std::optional<SimForeignState> foreign_window(WindowHandle window);
  // The corner preference last set on one of this process's windows.
  std::optional<std::uint32_t> corner_preference(WindowHandle window);
  // The messages this process posted to another process's window, in order.
  std::vector<WindowMessage> foreign_posts(WindowHandle window);
  std::vector<SimForeignState> foreign_windows();
  // The work area of the monitor of output `monitor_path`: its rectangle less these widths
  // along its left, top, right and bottom edges.
  void set_work_area_insets(const std::string& monitor_path, const ScreenRect& insets);
  // The monitor handle MonitorFromRect gives for that output's desktop.
  MonitorHandle monitor_of(const std::string& monitor_path);

  // What the user or the system does to the windows. WM_CLOSE is posted to the window, as
  // the close button does; WM_DISPLAYCHANGE is sent to every top-level window and delivered on
  // its thread at its next retrieval.
  Status<Win32Error> inject_close(WindowHandle window);
  void broadcast_display_change(std::uint32_t bits_per_pixel, std::uint16_t width,
                                std::uint16_t height);
  // A message the system hands a window: posted, or sent (its procedure runs on the window's
  // thread at that thread's next retrieval). No fault applies.
  Status<Win32Error> inject_message(WindowHandle window, std::uint32_t message,
                                    std::uintptr_t wparam, std::intptr_t lparam, bool sent);

  // The calling thread's id here: the thread that window_thread_process_id gives for the
  // windows it creates.
  std::uint64_t calling_thread();
  // Runs `call` on `thread` the way a sent message is delivered: it wakes the thread's wait
  // (QS_SENDMESSAGE) and runs at its next retrieval. Nothing happens for a thread that ended.
  void send_call(std::uint64_t thread, std::function<void()> call);

  // Work another family hands a thread to do while it pumps, as Windows delivers low-level
  // hook calls: done at every peek, and inside every wait without ending it. `pending` (work for
  // the calling thread) and `queued` (work for any thread, or running now) are asked with this
  // window manager's lock held; `run` is called without it, on the pumping thread.
  struct PumpWork {
    std::function<bool()> pending;
    std::function<void()> run;
    std::function<bool()> queued;
  };
  void set_pump_work(PumpWork work);
  // Has every waiting thread look at its pump work again, and gives the notice of `thread`,
  // which a hook call waits for.
  void wake_thread(std::thread::id thread);

  std::optional<SimWindow> window(WindowHandle handle);
  std::vector<SimWindow> windows();
  // The registered class names, as registered, in the order of their folded names.
  std::vector<std::string> class_names();
  // How often a wait of any thread has returned.
  std::uint64_t wait_returns();
  // The ids of the window's timers.
  std::vector<std::uintptr_t> timers(WindowHandle window);
  // How many threads sit in a wait with nothing there to end it: no input of their wake mask,
  // no due timer, no pump work. A test waits for this to know a pumping thread is done.
  std::size_t idle_waiters();
  // Blocks until every thread that owns a window, the caller aside, has emptied its queue and sits
  // in a wait with nothing there to end it, and no pump work is queued for any thread, for at
  // most `limit` of real time; whether that came. A window thread busy elsewhere, or one that
  // never waits here, holds it up. The events a wait also watches do not count. A test calls this
  // where the window threads must have handled what it posted or injected.
  bool settle(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  struct Entry {
    WindowMessage message;
    bool sent = false;
    std::function<void()> call;  // a sent call in place of a message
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
    // While the thread waits: what may end the wait.
    bool waiting = false;
    std::uint32_t wake_mask = 0;
    bool already_queued = false;
    // The input-queued notice, and whether one went out since the thread last peeked.
    std::function<void()> notice;
    bool noticed = false;
    std::thread::id os_thread;
    // What the thread's wait sleeps on: woken for its own queue only, as a Windows message wait
    // wakes for its own thread's input.
    std::shared_ptr<std::condition_variable> woken = std::make_shared<std::condition_variable>();
  };
  using ThreadId = std::uint64_t;  // never reused, unlike std::thread::id
  struct Window {
    SimWindow info;
    std::string class_key;
    ThreadId thread = 0;
    std::uint32_t process_id = 0;  // the creating thread's, `calling_process_id`
    WindowProcedure procedure;
    bool destroying = false;
    std::optional<std::uint32_t> corner_preference;
  };
  struct Class {
    WindowClass definition;
    std::size_t windows = 0;
  };
  // An asynchronous request a foreign window has not handled yet: a move or a show command.
  struct Request {
    Instant due{};
    std::optional<ScreenRect> move;
    std::int32_t show = 0;
  };
  struct Foreign {
    SimForeignWindow window;
    ScreenRect outer;
    std::deque<Request> pending;
    std::vector<WindowMessage> posts;  // what this process posted to it
  };
  struct Monitor {
    MonitorHandle handle = 0;
    ScreenRect rect;
    ScreenRect work;
    bool primary = false;
    std::string device;  // the output's GDI device name
  };
  // A window another process shares, as this process found it.
  struct Outside {
    std::string class_name;
    SharedWindows::Found found;
  };
  // Everything behind the one lock. Watchers of events and the threads that used the window
  // manager hold it weakly: a thread's queue and windows go when the thread ends.
  struct State {
    std::mutex mutex;
    // Any change, for `settle`.
    std::condition_variable changed;
    // What the timer watcher sleeps on: a timer set or killed, a notice given or taken back.
    std::condition_variable timers_changed;
    std::map<ThreadId, Queue> queues;
    std::map<WindowHandle, Window> windows;
    std::map<std::string, Class> classes;  // by folded name
    PumpWork pump_work;
    std::map<WindowHandle, Foreign> foreign;
    std::map<std::uint32_t, std::u16string> images;        // by process id
    std::map<std::string, ScreenRect> insets;              // by monitor path
    std::map<std::string, MonitorHandle> monitor_handles;  // by monitor path
    std::vector<Monitor> screens;                          // as monitors() last saw them
    WindowHandle desktop = k_sim_desktop_window;
    WindowHandle shell = 0;
    WindowHandle foreground = 0;
    std::map<std::string, std::uint32_t> registered_messages;  // by folded name
    std::map<WindowHandle, std::vector<std::uint32_t>> allowed;
    std::map<ThreadId, DpiAwarenessContext> dpi_awareness;
    std::map<WindowHandle, std::string> shared;  // this process's shared windows' classes
    std::map<WindowHandle, Outside> outside;     // other processes' shared windows found here
    std::vector<std::function<void()>> notices;  // to call once the lock is released
    std::size_t settling = 0;                    // callers of `settle` waiting on `changed`
    bool stopping = false;                       // the timer watcher ends
    void thread_ended(ThreadId thread);
    // With the mutex held: wakes the thread of `queue` if it waits, and `settle`.
    void wake(Queue& queue);
    // With the mutex held: wakes every waiting thread, the timer watcher and `settle`.
    void wake_all();
    // With the mutex held: queues the notice of a thread that has input and had none since it
    // last peeked.
    void notice(Queue& queue);
    // With the mutex held: the notices of the threads whose timer is due at `now`.
    void notice_due_timers(Instant now);
    // The earliest due instant of a timer whose thread waits for a notice.
    std::optional<Instant> next_noticed_timer() const;
    // Calls the queued notices, without the mutex.
    void deliver_notices();
    // A registered message's identifier, registered now if it is new.
    std::uint32_t message_id(std::string_view name);
  };
  // The calling thread, which from now on cleans up after itself in this window manager.
  ThreadId current_thread();

  // With state_->mutex held.
  Queue& queue_of(ThreadId thread);
  // The thread that owns `window`, or the calling thread for window 0; an error for a window
  // that does not exist.
  Result<ThreadId, Win32Error> owning_thread(WindowHandle window);
  void push(ThreadId thread, Entry entry);
  bool has_input(Queue& queue, std::uint32_t wake_mask, bool already_queued);
  std::optional<Instant> next_timer(const Queue& queue) const;
  std::optional<WindowMessage> take_message(Queue& queue, WindowHandle window, std::uint32_t first,
                                            std::uint32_t last, std::uint32_t remove);
  std::intptr_t call_procedure(const WindowMessage& message);
  void run_pump_work();
  // The listed monitors; takes the display model's lock, so never with state_->mutex held.
  std::vector<Monitor> monitors();
  // With state_->mutex held: lands the due asynchronous requests, in order.
  void settle(Foreign& window);
  // With state_->mutex held: a show command, and the outer rectangle its state gives.
  void apply_show(Foreign& window, std::int32_t command);
  void place_outer(Foreign& window);
  // With state_->mutex held: the window's outer rectangle, whether it is a tool window and
  // its normal rectangle in screen coordinates; nothing for no window.
  struct View {
    ScreenRect outer;
    ScreenRect normal;
    bool tool = false;
    bool maximized = false;
    bool minimized = false;
    std::uint32_t placement_flags = 0;
  };
  std::optional<View> view(WindowHandle window);

  // On a real clock: waits for the timers of the threads with a notice.
  void watch_timers();

  // Delivers a registered message that another process posted to a shared window.
  void deliver_shared(WindowHandle window, std::string_view message, std::uintptr_t wparam,
                      std::intptr_t lparam);
  // The outside window of `class_name`, found anew; 0 for none.
  WindowHandle find_outside(std::string_view class_name);

  SharedWindows* shared_ = nullptr;
  Clock& clock_;
  Faults& faults_;
  Machine& machine_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  WindowHandle next_window_ = 0x10010;
  std::uintptr_t next_thread_timer_ = 0x7F00;
  std::uint64_t wait_returns_ = 0;
  std::thread timer_watcher_;  // started by the first notice on a real clock
};

// The machine's window manager, published in every process's Platform.
SimWindowManager& attach_window_manager(Machine& machine);

}  // namespace zavo::platform::sim
