/*
 * Keeps a simulated Windows window manager in memory: window classes, one message queue per
 * thread, timers, waits, monitors and the windows of other programs. Posting or sending goes
 * through push(), which queues the entry, wakes the thread and records a notice; the thread's wait
 * ends, peek_message() takes the message and dispatch_message() runs the procedure. Requests to
 * other programs' windows queue up and are applied when their due time has passed and somebody
 * looks. One mutex guards the shared tables. Window procedures, notices, pump work and enumeration
 * callbacks run with it released, because they may call back in.
 */
#include "platform/sim/sim_window_manager.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include "base/text.h"
#include "platform/local_event.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"

namespace zavo::platform::sim {
namespace {

// What GetClassNameW and GetWindowTextW copy: as much of `text` as fits before a terminating
// zero; the units copied, 0 into an empty buffer.
std::int32_t copy_terminated(std::u16string_view text, std::span<char16_t> buffer) {
  // Without this check `buffer.size() - 1` would wrap round to a huge count for an empty buffer.
  if (buffer.empty()) return 0;
  // One unit is kept for the zero: 13 units of text into a buffer of 8 copy 7, write the zero at
  // index 7 and return 7.
  const std::size_t count = std::min(text.size(), buffer.size() - 1);
  std::copy_n(text.begin(), count, buffer.begin());
  buffer[count] = u'\0';
  return static_cast<std::int32_t>(count);
}

// Windows raises shorter timer periods to USER_TIMER_MINIMUM.
constexpr std::uint32_t k_user_timer_minimum_ms = 10;
// PeekMessageW's filter for the thread's own messages (hWnd == -1).
constexpr WindowHandle k_thread_messages = static_cast<WindowHandle>(-1);

// Gives the queue status bit that a wait's mask is compared with. `sent` is tested first, because
// a sent message counts as such whatever its number. Mouse moves have a bit of their own, so the
// range for buttons starts just after the first mouse message, and anything unrecognised counts as
// an ordinary posted message.
std::uint32_t wake_bit(std::uint32_t message, bool sent) {
  if (sent) return k_qs_sendmessage;
  if (message >= k_wm_keyfirst && message <= k_wm_keylast) return k_qs_key;
  if (message == k_wm_mousemove) return k_qs_mousemove;
  if (message > k_wm_mousefirst && message <= k_wm_mouselast) return k_qs_mousebutton;
  if (message == k_wm_input) return k_qs_rawinput;
  if (message == k_wm_timer) return k_qs_timer;
  return k_qs_postmessage;
}

// Both bounds belong to the range, and 0 with 0 means no filter, as in PeekMessageW.
bool in_range(std::uint32_t message, std::uint32_t first, std::uint32_t last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// Filter 0 takes any message and the thread filter takes those without a window. Any other value
// must match exactly, so a message for a child does not pass a filter for its parent.
bool for_window(WindowHandle message_window, WindowHandle filter) {
  if (filter == 0) return true;
  if (filter == k_thread_messages) return message_window == 0;
  return message_window == filter;
}

// Where Windows parks a minimized window.
constexpr ScreenRect k_iconic_rect{-32000, -32000, -31840, -31972};
// The bottom inset monitors() gives the primary monitor unless set_work_area_insets() named other
// insets for it.
constexpr std::int32_t k_taskbar_height = 40;
// The only `length` that window_placement() and set_window_placement() accept; it is the size of
// WINDOWPLACEMENT in bytes.
constexpr std::uint32_t k_placement_length = 44;

std::int64_t overlap_area(const ScreenRect& a, const ScreenRect& b) {
  const std::int64_t w = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const std::int64_t h = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Moves all four edges alike, so the size stays the same.
ScreenRect shifted(const ScreenRect& rect, std::int32_t dx, std::int32_t dy) {
  return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// What the calling thread used; its destructor runs when the thread ends.
struct ThreadRecord {
  // Drawn from a growing counter, so a thread that starts later does not inherit the id, and with
  // it the queue, of one that ended.
  std::uint64_t id;
  // One hook for each manager state the thread has used, added by current_thread().
  std::vector<std::function<void(std::uint64_t)>> on_exit;
  // The hooks get the id as an argument and must not ask current_thread() for it:
  // `registered_with` is declared later and so is already destroyed at this point.
  ~ThreadRecord() {
    for (auto& ended : on_exit) ended(id);
  }
};

// Starts at 1, so 0 is not handed out as a thread's id.
std::atomic<std::uint64_t> next_thread_id{1};
thread_local ThreadRecord this_thread_record{next_thread_id.fetch_add(1), {}};
// The manager states this thread already has an exit hook for. Weak, so that a thread does not
// keep a manager's state alive.
thread_local std::vector<std::weak_ptr<void>> registered_with;

}  // namespace

// Returns the caller's id and, on the thread's first call for this manager, registers the hook
// that cleans up when the thread ends. It takes no lock, so it can be called with the state's
// mutex held, as create_window() does, or without it.
SimWindowManager::ThreadId SimWindowManager::current_thread() {
  ThreadRecord& record = this_thread_record;
  // A thread may outlive many managers; dropping the expired entries keeps the list short.
  std::erase_if(registered_with, [](const auto& state) { return state.expired(); });
  const bool known =
      std::any_of(registered_with.begin(), registered_with.end(), [this](const auto& state) {
        // Two pointers share an owner when neither is ordered before the other. This compares the
        // ownership blocks without locking, and a new state that happens to reuse a freed address
        // is not mistaken for the old one.
        return !state.owner_before(state_) && !state_.owner_before(state);
      });
  if (!known) {
    registered_with.push_back(state_);
    // The manager may be gone before the thread ends, in which case the hook finds nothing to lock
    // and does nothing.
    record.on_exit.push_back([weak = std::weak_ptr<State>(state_)](std::uint64_t thread) {
      if (auto state = weak.lock()) state->thread_ended(thread);
    });
  }
  return record.id;
}

// Removes what the ended thread owned: its windows, its queue with the undelivered messages and
// timers, and its DPI awareness. Entries in `shared` are left alone; the manager's destructor
// withdraws those.
void SimWindowManager::State::thread_ended(ThreadId thread) {
  // Windows destroys the windows of a thread that ends, without running their procedures.
  std::lock_guard<std::mutex> held(mutex);
  for (auto window = windows.begin(); window != windows.end();) {
    if (window->second.thread != thread) {
      ++window;
      continue;
    }
    // The class counts its windows, and unregister_class() refuses while the count is not 0, so
    // each removed window must be taken off it.
    if (auto owner = classes.find(window->second.class_key); owner != classes.end()) {
      --owner->second.windows;
    }
    window = windows.erase(window);
  }
  queues.erase(thread);
  dpi_awareness.erase(thread);
}

// Subscribes to the machine's time. The callback holds only a weak reference to the state, so an
// advance after the manager is gone does nothing. It collects the notices under the mutex and
// delivers them after releasing it.
SimWindowManager::SimWindowManager(Machine& machine)
    : clock_(machine.time().clock()), faults_(machine.faults()), machine_(machine) {
  // On virtual time a timer comes due only when time moves: that is when its notice goes out.
  machine.time().on_advance([weak = std::weak_ptr<State>(state_), clock = &clock_] {
    auto state = weak.lock();
    if (!state) return;
    {
      std::lock_guard<std::mutex> held(state->mutex);
      state->notice_due_timers(clock->now());
    }
    state->deliver_notices();
  });
}

// Tears down in a fixed order: first the shared windows are withdrawn, so no delivery calls into
// this object any more, then the timer watcher is stopped and joined, because it runs on `this`.
SimWindowManager::~SimWindowManager() {
  std::map<WindowHandle, std::string> shared;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    // The map is taken out under the lock and withdrawn without it: deliver_shared() needs the
    // same mutex, and a withdrawal that waits for a running delivery would otherwise never finish.
    shared.swap(state_->shared);
  }
  // Windows whose thread ended without destroying them are withdrawn here.
  for (const auto& [window, class_name] : shared) shared_->withdraw(class_name);
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    // Set under the mutex, so the watcher cannot check the flag, miss the wake-up and then go to
    // sleep.
    state_->stopping = true;
    state_->wake_all();
  }
  // The watcher thread exists only if a notice was set while the machine ran on real time.
  if (timer_watcher_.joinable()) timer_watcher_.join();
}

// Records that the queue's notice is to be called; the mutex must be held, and the caller runs
// deliver_notices() after releasing it. `noticed` stays set until the thread calls peek_message(),
// so three posts before that bring one notice, not three.
void SimWindowManager::State::notice(Queue& queue) {
  if (!queue.notice || queue.noticed) return;
  queue.noticed = true;
  notices.push_back(queue.notice);
}

// `woken` reaches the queue's own thread inside its wait; `changed` reaches settle(), which
// watches all threads.
void SimWindowManager::State::wake(Queue& queue) {
  queue.woken->notify_all();
  changed.notify_all();
}

// Used when a change may concern any thread, such as new pump work or shutdown: the waits, the
// timer watcher and settle() all check their conditions again.
void SimWindowManager::State::wake_all() {
  for (auto& [thread, queue] : queues) queue.woken->notify_all();
  timers_changed.notify_all();
  changed.notify_all();
}

// A queue with several due timers still gets one notice, since any_of stops at the first and
// notice() ignores repeats. The mutex must be held.
void SimWindowManager::State::notice_due_timers(Instant now) {
  for (auto& [thread, queue] : queues) {
    if (std::any_of(queue.timers.begin(), queue.timers.end(),
                    [&](const Timer& timer) { return timer.due <= now; })) {
      notice(queue);
    }
  }
}

// The earliest due time among queues that still want to be told. Queues already noticed are
// skipped: their overdue timer would otherwise stay the earliest and keep watch_timers() running
// without a pause.
std::optional<Instant> SimWindowManager::State::next_noticed_timer() const {
  std::optional<Instant> next;
  for (const auto& [thread, queue] : queues) {
    if (!queue.notice || queue.noticed) continue;
    for (const Timer& timer : queue.timers) {
      if (!next || timer.due < *next) next = timer.due;
    }
  }
  return next;
}

// Must be called with the mutex free. The list is swapped out first, so a notice can call into the
// manager, and notices recorded meanwhile wait for the next delivery.
void SimWindowManager::State::deliver_notices() {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> held(mutex);
    due.swap(notices);
  }
  for (auto& notice : due) notice();
}

// The body of the watcher thread, used on real time only. It sleeps until the earliest timer that
// still needs a notice, tells the queues whose timers are due and begins again. With no such timer
// there is no end time, and only a change or shutdown ends the sleep.
void SimWindowManager::watch_timers() {
  std::unique_lock<std::mutex> held(state_->mutex);
  while (!state_->stopping) {
    const std::optional<Instant> next = state_->next_noticed_timer();
    // Until the earliest timer is due, or a timer or a notice changed what the earliest is.
    clock_.wait_until(held, state_->timers_changed, next,
                      [&] { return state_->stopping || state_->next_noticed_timer() != next; });
    if (state_->stopping) break;
    // The wait may also have ended because the earliest timer changed; then nothing need be due,
    // and this call records nothing.
    state_->notice_due_timers(clock_.now());
    held.unlock();
    state_->deliver_notices();
    held.lock();
  }
}

// Installs the function called when input arrives for the calling thread; an empty function
// switches notices off. Input that is already there is announced at once, because no later push
// would report it.
bool SimWindowManager::set_input_queued_notice(std::function<void()> notice) {
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    Queue& queue = queue_of(current_thread());
    queue.notice = std::move(notice);
    queue.noticed = false;
    // Lets wake_thread() find this queue by the standard library's thread id, which is unrelated
    // to the manager's own ids.
    queue.os_thread = std::this_thread::get_id();
    if (queue.notice) {
      // Passing true counts messages that were queued and seen before, not just fresh ones.
      const bool queued = has_input(queue, k_qs_allinput, true) ||
                          (state_->pump_work.pending && state_->pump_work.pending());
      if (queued) state_->notice(queue);
      // On virtual time the on_advance callback announces due timers, so no thread is needed. On
      // real time one watcher serves all queues and is started with the first notice.
      if (machine_.time().virtual_clock() == nullptr && !timer_watcher_.joinable()) {
        timer_watcher_ = std::thread([this] { watch_timers(); });
      }
    }
    // This queue's timers now count, or no longer count, towards the watcher's earliest due time.
    state_->timers_changed.notify_all();
    state_->wake(queue);
  }
  state_->deliver_notices();
  return true;
}

// Makes the queue on first use; the mutex must be held. Callers such as peek_message() keep the
// reference while the mutex is released, so the container must not move its elements when another
// thread adds a queue.
SimWindowManager::Queue& SimWindowManager::queue_of(ThreadId thread) {
  return state_->queues[thread];
}

// Window 0 stands for the calling thread itself, which is how thread messages and thread timers
// are addressed. Windows of other programs are not looked up here and give the invalid handle
// error. The mutex must be held.
Result<SimWindowManager::ThreadId, Win32Error> SimWindowManager::owning_thread(
    WindowHandle window) {
  if (window == 0) return current_thread();
  auto found = state_->windows.find(window);
  if (found == state_->windows.end()) return fail(k_error_invalid_window_handle);
  return found->second.thread;
}

// The one way an entry gets into a queue. The mutex must be held, and the caller owes a
// deliver_notices() after releasing it.
void SimWindowManager::push(ThreadId thread, Entry entry) {
  Queue& queue = queue_of(thread);
  queue.entries.push_back(entry);
  // Marks input the thread has not looked at yet; a wait without MWMO_INPUTAVAILABLE returns only
  // for such input.
  queue.fresh = true;
  state_->notice(queue);
  state_->wake(queue);
}

Result<ModuleHandle, Win32Error> SimWindowManager::module_handle() {
  // check() yields an error when a test asked for this call to fail. Where a method below opens
  // this way, an injected failure leaves the state as it was.
  if (auto injected = faults_.check(k_fault_get_module_handle)) return fail(*injected);
  return k_sim_module;
}

Status<Win32Error> SimWindowManager::register_class(const WindowClass& window_class) {
  if (auto injected = faults_.check(k_fault_register_class)) return fail(*injected);
  // A class without a procedure is refused because call_procedure() calls the stored one without
  // testing it.
  if (window_class.name.empty() || !window_class.procedure) {
    return fail(k_error_invalid_parameter);
  }
  std::lock_guard<std::mutex> held(state_->mutex);
  // The lowercase key makes class names case-insensitive, so "Main" and "MAIN" collide, while the
  // definition keeps the spelling it was registered with. A name already present leaves the old
  // definition untouched.
  auto [place, added] = state_->classes.try_emplace(ascii_lowercase(window_class.name));
  if (!added) return fail(k_error_class_already_exists);
  place->second.definition = window_class;
  return {};
}

// The module handle is ignored: classes are told apart by name alone.
Status<Win32Error> SimWindowManager::unregister_class(std::string_view name, ModuleHandle) {
  if (auto injected = faults_.check(k_fault_unregister_class)) return fail(*injected);
  std::lock_guard<std::mutex> held(state_->mutex);
  auto found = state_->classes.find(ascii_lowercase(name));
  if (found == state_->classes.end()) return fail(k_error_class_does_not_exist);
  // The count is raised in create_window() and lowered in destroy_window() and when the owning
  // thread ends.
  if (found->second.windows != 0) return fail(k_error_class_has_windows);
  state_->classes.erase(found);
  return {};
}

// Enters the window in the table under the lock, then runs WM_CREATE on the calling thread before
// returning the handle. The procedure's answer is not looked at, so it cannot refuse the creation.
Result<WindowHandle, Win32Error> SimWindowManager::create_window(const WindowCreation& creation) {
  if (auto injected = faults_.check(k_fault_create_window)) return fail(*injected);
  WindowHandle handle = 0;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    auto found = state_->classes.find(ascii_lowercase(creation.class_name));
    if (found == state_->classes.end()) return fail(k_error_cannot_find_wnd_class);
    // The parent may be one of this process's windows or another program's, such as the taskbar.
    if (creation.parent != 0 && !state_->windows.contains(creation.parent) &&
        !state_->foreign.contains(creation.parent)) {
      return fail(k_error_invalid_window_handle);
    }
    // One counter serves own windows, other programs' windows and those found outside, so handles
    // of all kinds differ and grow in the order they were given out.
    handle = next_window_;
    next_window_ += 0x10;
    Window window;
    window.info = {handle,
                   found->second.definition.name,
                   creation.title,
                   creation.ex_style,
                   creation.style,
                   creation.x,
                   creation.y,
                   creation.width,
                   creation.height,
                   creation.parent,
                   false};
    window.class_key = found->first;
    // Only this thread may destroy the window or run its procedure.
    window.thread = current_thread();
    window.process_id = calling_process_id();
    window.procedure = found->second.definition.procedure;
    ++found->second.windows;
    state_->windows.emplace(handle, std::move(window));
    // Makes the thread's queue now, so that send_call() accepts the thread even before it first
    // pumps messages.
    queue_of(current_thread());
  }
  // The window must already be in the table, where call_procedure() looks it up, and the mutex
  // must be free, since the procedure may create or query windows.
  call_procedure({handle, k_wm_create, 0, 0});
  return handle;
}

// Returns whether the window was visible before, as ShowWindow does, and false for an unknown
// handle. Own windows have no minimized or zoomed state, so any command but SW_HIDE just makes
// them visible.
bool SimWindowManager::show_window(WindowHandle window, std::int32_t command) {
  std::lock_guard<std::mutex> held(state_->mutex);
  auto found = state_->windows.find(window);
  if (found == state_->windows.end()) return false;
  const bool was_visible = found->second.info.visible;
  found->second.info.visible = command != k_sw_hide;
  return was_visible;
}

// Destroys in steps: mark the window, run WM_DESTROY and WM_NCDESTROY while it is still in the
// table, withdraw it from other processes, and then remove it with its messages and timers. Only
// the thread that made it may do this.
Status<Win32Error> SimWindowManager::destroy_window(WindowHandle window) {
  if (auto injected = faults_.check(k_fault_destroy_window)) return fail(*injected);
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    auto found = state_->windows.find(window);
    if (found == state_->windows.end()) return fail(k_error_invalid_window_handle);
    if (found->second.thread != current_thread()) return fail(k_error_access_denied);
    // A procedure that destroys its window again while handling WM_DESTROY gets success here, and
    // the messages are not sent twice.
    if (found->second.destroying) return {};
    found->second.destroying = true;
  }
  // The mark is set and the mutex released, so the procedure can call the manager freely.
  call_procedure({window, k_wm_destroy, 0, 0});
  call_procedure({window, k_wm_ncdestroy, 0, 0});
  std::optional<std::string> withdrawn;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    if (auto shared = state_->shared.find(window); shared != state_->shared.end()) {
      // Only the name is taken under the lock; the withdrawal runs without it, because a delivery
      // in progress needs the mutex to finish.
      withdrawn = std::move(shared->second);
      state_->shared.erase(shared);
    }
  }
  // Before the window goes: nothing is delivered to it once the withdrawal returns.
  if (withdrawn) shared_->withdraw(*withdrawn);
  std::lock_guard<std::mutex> held(state_->mutex);
  state_->allowed.erase(window);
  if (state_->foreground == window) state_->foreground = 0;
  // Still present although the mutex was released: only this thread may destroy the window, and a
  // nested call returned early at the mark.
  auto found = state_->windows.find(window);
  Queue& queue = queue_of(found->second.thread);
  // Entries and timers left behind would later be returned by take_message() for a handle that no
  // longer exists.
  std::erase_if(queue.entries, [&](const Entry& entry) { return entry.message.window == window; });
  std::erase_if(queue.timers, [&](const Timer& timer) { return timer.window == window; });
  if (auto owner = state_->classes.find(found->second.class_key); owner != state_->classes.end()) {
    --owner->second.windows;
  }
  state_->windows.erase(found);
  return {};
}

// Sends the message one of three ways: to another process through the shared windows, into the
// record of a simulated program's window, or into the owning thread's queue. Window 0 reaches the
// calling thread's queue.
Status<Win32Error> SimWindowManager::post_message(WindowHandle window, std::uint32_t message,
                                                  std::uintptr_t wparam, std::intptr_t lparam) {
  if (auto injected = faults_.check(k_fault_post_message)) return fail(*injected);
  // Both names are copied under the lock, because the post to the other process happens after it
  // is released. A class name that is still empty means the window is not outside.
  std::string outside_class;
  std::string message_name;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    if (auto outside = state_->outside.find(window); outside != state_->outside.end()) {
      // Only a registered message means the same in another process: it crosses by name.
      for (const auto& [name, id] : state_->registered_messages) {
        // Ids are given out per manager, so the number means nothing elsewhere; the name is looked
        // up here, and the receiver turns it back into its own id in deliver_shared().
        if (id == message) message_name = name;
      }
      if (message_name.empty()) return fail(k_error_invalid_parameter);
      outside_class = outside->second.class_name;
    }
  }
  if (!outside_class.empty()) return shared_->post(outside_class, message_name, wparam, lparam);
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    if (auto foreign = state_->foreign.find(window); foreign != state_->foreign.end()) {
      // Nothing runs for such a window; the message is only kept for foreign_posts().
      foreign->second.posts.push_back({window, message, wparam, lparam});
      return {};
    }
    auto owner = owning_thread(window);
    if (!owner) return fail(owner.error());
    push(*owner, {{window, message, wparam, lparam}, false, {}});
  }
  state_->deliver_notices();
  return {};
}

void SimWindowManager::post_quit_message(std::int32_t exit_code) {
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    Queue& queue = queue_of(current_thread());
    // Quitting is a flag and not a queue entry: take_message() reports it only once no posted
    // message matches the filter. A second call before that replaces the exit code.
    queue.quit = true;
    queue.quit_code = exit_code;
    queue.fresh = true;
    state_->notice(queue);
    state_->wake(queue);
  }
  state_->deliver_notices();
}

// Looks in the order posted messages, WM_QUIT, due timers, and returns the first that fits.
// Without PM_REMOVE nothing changes, so the next call finds the same message again. The mutex must
// be held.
std::optional<WindowMessage> SimWindowManager::take_message(Queue& queue, WindowHandle window,
                                                            std::uint32_t first, std::uint32_t last,
                                                            std::uint32_t remove) {
  const bool take = (remove & k_pm_remove) != 0;
  for (auto entry = queue.entries.begin(); entry != queue.entries.end(); ++entry) {
    // Sent messages are not handed to the caller; peek_message() runs them itself.
    if (entry->sent || !for_window(entry->message.window, window) ||
        !in_range(entry->message.message, first, last)) {
      continue;
    }
    WindowMessage message = entry->message;
    if (take) queue.entries.erase(entry);
    return message;
  }
  // WM_QUIT comes whatever the filter asks for.
  if (queue.quit) {
    // Cleared only when removed, so a look without PM_REMOVE does not lose the quit.
    if (take) queue.quit = false;
    return WindowMessage{0, k_wm_quit, static_cast<std::uintptr_t>(queue.quit_code), 0};
  }
  const Instant now = clock_.now();
  for (Timer& timer : queue.timers) {
    if (timer.due > now || !for_window(timer.window, window) ||
        !in_range(k_wm_timer, first, last)) {
      continue;
    }
    // The next period starts now and not at the old due time, so missed periods do not pile up. A
    // 100 ms timer due at 100 and taken at 350 gives one WM_TIMER and is next due at 450. If it is
    // only looked at, it stays due.
    if (take) timer.due = now + timer.interval;
    return WindowMessage{timer.window, k_wm_timer, timer.id, 0};
  }
  return std::nullopt;
}

// Does in one call what pumping involves: allows new notices, runs the pump work, runs the sent
// messages, and then takes one message that fits the filter.
std::optional<WindowMessage> SimWindowManager::peek_message(WindowHandle window,
                                                            std::uint32_t first, std::uint32_t last,
                                                            std::uint32_t remove) {
  {
    // Before the pump work: a hook call queued from here on brings a notice of its own.
    std::lock_guard<std::mutex> held(state_->mutex);
    Queue& queue = queue_of(current_thread());
    if (queue.noticed) {
      queue.noticed = false;
      // This queue's timers count again for the watcher, which skipped them while the notice was
      // outstanding.
      state_->timers_changed.notify_all();
      state_->changed.notify_all();
    }
  }
  run_pump_work();
  std::unique_lock<std::mutex> held(state_->mutex);
  Queue& queue = queue_of(current_thread());
  // What is in the queue now counts as seen, even if the filter leaves it there. A later wait
  // without MWMO_INPUTAVAILABLE returns only when something new is pushed.
  queue.fresh = false;
  // Sent messages go straight to their procedures, whatever the filter.
  for (;;) {
    // The search starts over after each message, because the procedure runs with the mutex
    // released and the queue may have changed, which makes old iterators useless.
    auto sent = std::find_if(queue.entries.begin(), queue.entries.end(),
                             [](const Entry& entry) { return entry.sent; });
    if (sent == queue.entries.end()) break;
    WindowMessage message = sent->message;
    // Taken out of the entry before the erase destroys it.
    std::function<void()> call = std::move(sent->call);
    queue.entries.erase(sent);
    held.unlock();
    // An entry from send_call() carries a function and no window; the others go to their window's
    // procedure.
    if (call) {
      call();
    } else {
      call_procedure(message);
    }
    held.lock();
  }
  return take_message(queue, window, first, last, remove);
}

// Copies the function under the lock and runs it outside, so the work can use the manager and may
// even be replaced while it runs.
void SimWindowManager::run_pump_work() {
  std::function<void()> run;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    run = state_->pump_work.run;
  }
  if (run) run();
}

void SimWindowManager::set_pump_work(PumpWork work) {
  std::lock_guard<std::mutex> held(state_->mutex);
  state_->pump_work = std::move(work);
  // The new work may already be pending, and threads asleep in a wait must find that out.
  state_->wake_all();
}

// Finds the queue by the id stored in set_input_queued_notice(), so a thread that never called
// that gets no notice. It is still woken if it is waiting, because all waits are.
void SimWindowManager::wake_thread(std::thread::id thread) {
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    for (auto& [id, queue] : state_->queues) {
      if (queue.os_thread == thread) state_->notice(queue);
    }
    // Pump work may be pending for any waiting thread: each looks again.
    state_->wake_all();
  }
  state_->deliver_notices();
}

// No character messages are made from key messages, so the answer is that nothing was translated.
bool SimWindowManager::translate_message(const WindowMessage&) {
  return false;
}

// Runs a window's procedure on the calling thread. A window that is gone or belongs to another
// thread gives 0 and nothing runs. The procedure is copied first, because it may destroy its own
// window during the call.
std::intptr_t SimWindowManager::call_procedure(const WindowMessage& message) {
  WindowProcedure procedure;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    auto found = state_->windows.find(message.window);
    if (found == state_->windows.end() || found->second.thread != current_thread()) return 0;
    procedure = found->second.procedure;
  }
  return procedure(message.window, message.message, message.wparam, message.lparam);
}

std::intptr_t SimWindowManager::dispatch_message(const WindowMessage& message) {
  // A thread message has no window and so no procedure to run.
  if (message.window == 0) return 0;
  return call_procedure(message);
}

// WM_CLOSE destroys the window, as DefWindowProcW does; any other message is answered with 0. The
// result of the destruction is dropped, since a procedure's answer has no room for an error.
std::intptr_t SimWindowManager::default_window_procedure(WindowHandle window, std::uint32_t message,
                                                         std::uintptr_t, std::intptr_t) {
  if (message == k_wm_close) (void)destroy_window(window);
  return 0;
}

// Decides whether a wait with this mask would return for input. The mutex must be held. Due timers
// count whether or not the queue is fresh; entries and WM_QUIT count only if something new arrived
// or the caller accepts input that was already there.
bool SimWindowManager::has_input(Queue& queue, std::uint32_t wake_mask, bool already_queued) {
  if ((wake_mask & k_qs_timer) != 0) {
    const Instant now = clock_.now();
    for (const Timer& timer : queue.timers) {
      if (timer.due <= now) return true;
    }
  }
  if (!already_queued && !queue.fresh) return false;
  // The quit flag has no entry of its own, so it is treated like a posted message.
  if (queue.quit && (wake_mask & k_qs_postmessage) != 0) return true;
  return std::any_of(queue.entries.begin(), queue.entries.end(), [&](const Entry& entry) {
    return (wake_bit(entry.message.message, entry.sent) & wake_mask) != 0;
  });
}

// Includes timers already overdue, so the result can lie in the past.
std::optional<Instant> SimWindowManager::next_timer(const Queue& queue) const {
  std::optional<Instant> next;
  for (const Timer& timer : queue.timers) {
    if (!next || timer.due < *next) next = timer.due;
  }
  return next;
}

// Waits for the first of the events, input matching the mask, or the timeout, and runs pump work
// in between without returning. Pump work is looked at first, then the events in their order, then
// the input, so an event wins over input that is ready at the same moment.
Result<MessageWait, Win32Error> SimWindowManager::wait_for_events_or_input(
    std::span<Event* const> events, std::optional<Duration> timeout, std::uint32_t wake_mask,
    std::uint32_t flags) {
  if (auto injected = faults_.check(k_fault_wait)) return fail(*injected);
  std::vector<LocalEvent*> waitables;
  for (Event* event : events) {
    // Only the simulation's local events can be watched and taken; any other kind fails the whole
    // wait before it starts.
    auto* local = dynamic_cast<LocalEvent*>(event);
    if (local == nullptr) return fail(k_error_invalid_handle);
    waitables.push_back(local);
  }
  std::shared_ptr<std::condition_variable> woken;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    // Shared ownership: the event callbacks below may still use the condition variable after the
    // thread's queue has been erased.
    woken = queue_of(current_thread()).woken;
  }
  // Holds the registrations for as long as the wait runs.
  std::vector<std::shared_ptr<void>> watching;
  for (LocalEvent* event : waitables) {
    watching.push_back(event->watch([weak = std::weak_ptr<State>(state_), woken] {
      if (auto core = weak.lock()) {
        // Notifying under the mutex closes the gap between ready() finding nothing and the thread
        // falling asleep; a signal in that gap would be missed.
        std::lock_guard<std::mutex> held(core->mutex);
        woken->notify_all();
      }
    }));
  }
  std::optional<Instant> deadline;
  // Fixed once, so pump work that runs inside the wait does not lengthen the timeout.
  if (timeout) deadline = clock_.now() + *timeout;
  const bool already_queued = (flags & k_mwmo_inputavailable) != 0;

  std::unique_lock<std::mutex> held(state_->mutex);
  Queue& queue = queue_of(current_thread());
  // Recorded with the mask and flag so that idle_waiters() and settle() can judge from another
  // thread whether this wait has anything to return for.
  queue.waiting = true;
  queue.wake_mask = wake_mask;
  queue.already_queued = already_queued;
  if (state_->settling != 0) state_->changed.notify_all();
  MessageWait result;
  bool pump_due = false;
  auto ready = [&] {
    if (state_->pump_work.pending && state_->pump_work.pending()) {
      pump_due = true;
      return true;
    }
    for (std::size_t i = 0; i < waitables.size(); ++i) {
      // Taking an event may use up its signal, so the loop stops at the first success and leaves
      // the later events untouched.
      if (waitables[i]->try_take()) {
        result = {MessageWait::Kind::Object, i};
        return true;
      }
    }
    if (has_input(queue, wake_mask, already_queued)) {
      // An index one past the last event means input, as with MsgWaitForMultipleObjectsEx: with
      // two events, 0 and 1 are the events and 2 is input.
      result = {MessageWait::Kind::Input, waitables.size()};
      return true;
    }
    return false;
  };
  for (;;) {
    // Sleeps until the deadline or the next timer, whichever is earlier; the timer matters only if
    // the mask asks for timers.
    std::optional<Instant> until = deadline;
    if (auto timer = next_timer(queue); timer && (wake_mask & k_qs_timer) != 0) {
      if (!until || *timer < *until) until = timer;
    }
    if (clock_.wait_until(held, *woken, until, ready)) {
      if (!pump_due) break;
      // The pump work runs inside the wait, which goes on afterwards.
      pump_due = false;
      // The work runs without the mutex, and the loop then waits again with the same deadline.
      held.unlock();
      run_pump_work();
      held.lock();
      if (state_->settling != 0) state_->changed.notify_all();
      continue;
    }
    // Time ran out without anything ready. If it was a timer's due time and not the deadline, the
    // loop goes round and has_input() finds the timer due.
    if (deadline && clock_.now() >= *deadline) {
      result = {MessageWait::Kind::Timeout, 0};
      break;
    }
  }
  queue.waiting = false;
  // Counts waits that ended by an event, input or timeout; those that failed before the wait began
  // are not in it.
  ++wait_returns_;
  return result;
}

// Sets a new timer or, for a window and id already in use, replaces the old one and restarts its
// period. The timer belongs to the window's thread, which need not be the caller.
Result<std::uintptr_t, Win32Error> SimWindowManager::set_timer(WindowHandle window,
                                                               std::uintptr_t id,
                                                               std::uint32_t elapse_ms) {
  if (auto injected = faults_.check(k_fault_set_timer)) return fail(*injected);
  std::lock_guard<std::mutex> held(state_->mutex);
  auto owner = owning_thread(window);
  if (!owner) return fail(owner.error());
  const ThreadId thread = *owner;
  Queue& queue = queue_of(thread);
  auto existing = std::find_if(queue.timers.begin(), queue.timers.end(),
                               [&](const Timer& t) { return t.window == window && t.id == id; });
  // A timer without a window gets an id from the manager, whatever the caller passed, unless the
  // caller names an existing one to replace it.
  if (window == 0 && existing == queue.timers.end()) id = next_thread_timer_++;
  // A request for 1 ms gives 10 ms, one for 250 ms stays at 250.
  const Duration interval = std::chrono::milliseconds(std::max(elapse_ms, k_user_timer_minimum_ms));
  Timer timer{window, id, interval, clock_.now() + interval};
  if (existing != queue.timers.end()) {
    *existing = timer;
  } else {
    queue.timers.push_back(timer);
  }
  // The new timer may be due before the one the watcher is sleeping for.
  state_->timers_changed.notify_all();
  state_->wake(queue);
  return id;
}

// A timer leaves no entry in the queue; WM_TIMER is made only when take_message() finds it due. So
// once it is killed, none is left over from it.
Status<Win32Error> SimWindowManager::kill_timer(WindowHandle window, std::uintptr_t id) {
  if (auto injected = faults_.check(k_fault_kill_timer)) return fail(*injected);
  std::lock_guard<std::mutex> held(state_->mutex);
  auto owner = owning_thread(window);
  if (!owner) return fail(owner.error());
  const ThreadId thread = *owner;
  Queue& queue = queue_of(thread);
  const auto removed =
      std::erase_if(queue.timers, [&](const Timer& t) { return t.window == window && t.id == id; });
  if (removed == 0) return fail(k_error_invalid_parameter);
  return {};
}

Status<Win32Error> SimWindowManager::inject_close(WindowHandle window) {
  return inject_message(window, k_wm_close, 0, 0, false);
}

// Sends WM_DISPLAYCHANGE to this process's top-level windows. It is queued as a sent message, so
// each thread runs it at its next peek_message(), whatever filter it uses.
void SimWindowManager::broadcast_display_change(std::uint32_t bits_per_pixel, std::uint16_t width,
                                                std::uint16_t height) {
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    // Width in the low word, height in the high word: 1920 x 1080 gives 0x04380780. The height is
    // made unsigned before the shift, since a large one would overflow a signed int.
    const auto size =
        static_cast<std::intptr_t>(width | (static_cast<std::uint32_t>(height) << 16));
    for (const auto& [handle, window] : state_->windows) {
      if (window.info.parent != 0) continue;
      push(window.thread, {{handle, k_wm_displaychange, bits_per_pixel, size}, true, {}});
    }
  }
  state_->deliver_notices();
}

// Puts a message into the owning thread's queue as if it came from Windows. With `sent` the next
// peek_message() runs the procedure itself; otherwise the message is returned to the pump like a
// posted one.
Status<Win32Error> SimWindowManager::inject_message(WindowHandle window, std::uint32_t message,
                                                    std::uintptr_t wparam, std::intptr_t lparam,
                                                    bool sent) {
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    auto found = state_->windows.find(window);
    if (found == state_->windows.end()) return fail(k_error_invalid_window_handle);
    push(found->second.thread, {{window, message, wparam, lparam}, sent, {}});
  }
  state_->deliver_notices();
  return {};
}

// Also makes the caller's queue, which send_call() requires of the thread it is given.
std::uint64_t SimWindowManager::calling_thread() {
  std::lock_guard<std::mutex> held(state_->mutex);
  const ThreadId thread = current_thread();
  queue_of(thread);
  return thread;
}

// Queues a function to run inside the thread's next peek_message() and returns without waiting for
// it. A thread without a queue, for instance one that has ended, drops the call silently.
void SimWindowManager::send_call(std::uint64_t thread, std::function<void()> call) {
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    if (!state_->queues.contains(thread)) return;
    push(thread, {{}, true, std::move(call)});
  }
  state_->deliver_notices();
}

std::vector<std::uintptr_t> SimWindowManager::timers(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  std::vector<std::uintptr_t> out;
  for (const auto& [thread, queue] : state_->queues) {
    for (const Timer& timer : queue.timers) {
      if (timer.window == window) out.push_back(timer.id);
    }
  }
  return out;
}

// Counts the threads that sit in a wait with nothing to return for. With pump work pending the
// answer is 0, because any waiter would get up to run it.
std::size_t SimWindowManager::idle_waiters() {
  std::lock_guard<std::mutex> held(state_->mutex);
  if (state_->pump_work.pending && state_->pump_work.pending()) return 0;
  std::size_t idle = 0;
  for (auto& [thread, queue] : state_->queues) {
    if (queue.waiting && !has_input(queue, queue.wake_mask, queue.already_queued)) ++idle;
  }
  return idle;
}

// Blocks until the other threads that own windows are all waiting with empty queues and nothing
// due, or until the limit passes; returns whether that was reached. The limit is measured in real
// time even when the machine's clock is virtual.
bool SimWindowManager::settle(std::chrono::milliseconds limit) {
  const ThreadId caller = current_thread();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> held(state_->mutex);
  const auto settled = [&] {
    if (state_->pump_work.queued && state_->pump_work.queued()) return false;
    for (const auto& [handle, window] : state_->windows) {
      // The caller is busy in this very call and cannot pump its own queue, so waiting for it
      // would always use up the limit.
      if (window.thread == caller) continue;
      auto found = state_->queues.find(window.thread);
      if (found == state_->queues.end()) continue;
      Queue& queue = found->second;
      // Any leftover entry counts as unsettled, even one the thread's wait mask does not ask for.
      if (!queue.waiting || !queue.entries.empty() || queue.quit ||
          has_input(queue, queue.wake_mask, queue.already_queued))
        return false;
    }
    return true;
  };
  // While this is not 0, waiting threads announce on `changed` that they began a wait or finished
  // pump work.
  ++state_->settling;
  bool done = settled();
  // A thread announces its wait and the end of its pump work; the pump work's own queue drains
  // without a word here, so the condition is looked at again every millisecond as well.
  while (!done && std::chrono::steady_clock::now() < deadline) {
    // Releases the mutex while it sleeps, which is what lets the other threads make progress.
    state_->changed.wait_for(held, std::chrono::milliseconds(1));
    done = settled();
  }
  --state_->settling;
  return done;
}

std::optional<SimWindow> SimWindowManager::window(WindowHandle handle) {
  std::lock_guard<std::mutex> held(state_->mutex);
  auto found = state_->windows.find(handle);
  if (found == state_->windows.end()) return std::nullopt;
  return found->second.info;
}

std::vector<SimWindow> SimWindowManager::windows() {
  std::lock_guard<std::mutex> held(state_->mutex);
  std::vector<SimWindow> out;
  for (const auto& [handle, window] : state_->windows) out.push_back(window.info);
  return out;
}

std::vector<std::string> SimWindowManager::class_names() {
  std::lock_guard<std::mutex> held(state_->mutex);
  std::vector<std::string> out;
  for (const auto& [key, registered] : state_->classes) out.push_back(registered.definition.name);
  return out;
}

std::uint64_t SimWindowManager::wait_returns() {
  std::lock_guard<std::mutex> held(state_->mutex);
  return wait_returns_;
}

// Builds the monitor list from the display model and keeps a copy in `screens`. It takes the mutex
// itself, so it must be called without it; the methods that need the list under the lock call this
// first.
std::vector<SimWindowManager::Monitor> SimWindowManager::monitors() {
  const auto desktops = machine_.extension<DisplayModel>().listed_desktops();
  std::lock_guard<std::mutex> held(state_->mutex);
  std::vector<Monitor> out;
  for (const auto& desktop : desktops) {
    // The handle belongs to the monitor's path and is not removed, so a display that goes and
    // comes back has the same handle.
    auto [place, added] = state_->monitor_handles.try_emplace(desktop.monitor_path, 0);
    // The new entry is already counted, so the first monitor gets 0x30001 and the second 0x30011.
    if (added) place->second = 0x30001 + 0x10 * (state_->monitor_handles.size() - 1);
    ScreenRect insets{0, 0, 0, desktop.primary ? k_taskbar_height : 0};
    if (auto set = state_->insets.find(desktop.monitor_path); set != state_->insets.end()) {
      insets = set->second;
    }
    const ScreenRect& r = desktop.rect;
    // The work area is the rectangle less the insets: a primary monitor of 1920 x 1080 at the
    // origin with the default insets has a work area ending at 1040.
    out.push_back({place->second,
                   r,
                   {r.left + insets.left, r.top + insets.top, r.right - insets.right,
                    r.bottom - insets.bottom},
                   desktop.primary,
                   desktop.gdi_name});
  }
  // place_outer() reads this copy because it runs with the mutex held and so cannot call
  // monitors().
  state_->screens = out;
  return out;
}

namespace {

// The monitor holding most of `rect`; the first on a tie.
template <class Monitors>
auto largest_overlap(const Monitors& monitors, const ScreenRect& rect) -> decltype(&monitors[0]) {
  decltype(&monitors[0]) best = nullptr;
  // Starting from 0 with a strict comparison leaves the result null when nothing overlaps. The
  // returned pointer points into the list passed in, which must outlive it.
  std::int64_t best_area = 0;
  for (const auto& monitor : monitors) {
    const std::int64_t area = overlap_area(monitor.rect, rect);
    if (area > best_area) {
      best = &monitor;
      best_area = area;
    }
  }
  return best;
}

}  // namespace

// Applies the requests whose time has come. No thread does this in the background: methods that
// read or change the window call it first, with the mutex held. Requests keep their order, so a
// later one that is already due waits behind an earlier one that is not.
void SimWindowManager::settle(Foreign& window) {
  while (!window.pending.empty() && clock_.now() >= window.pending.front().due) {
    // Copied, because the entry is removed before it is applied.
    const Request request = window.pending.front();
    window.pending.pop_front();
    if (!request.move) {
      apply_show(window, request.show);
      continue;
    }
    // An empty `move` marks a show request, handled above; from here on it is a move.
    window.window.normal = *request.move;
    // A zoomed or iconic window moves its restored rectangle only.
    if (!window.window.maximized && !window.window.minimized) window.outer = *request.move;
  }
}

// Applies a show command to another program's window, then works out its rectangle again. The
// mutex must be held, and `screens` should be current for a window that ends up zoomed.
void SimWindowManager::apply_show(Foreign& foreign, std::int32_t command) {
  SimForeignWindow& w = foreign.window;
  // Minimizing too leaves the window visible, as on Windows; only SW_HIDE hides it.
  w.visible = command != k_sw_hide;
  switch (command) {
    case k_sw_showminimized:
    case k_sw_minimize:
    case k_sw_showminnoactive:
    case k_sw_forceminimize:
      // `maximized` is left as it is, so a zoomed window that is minimized and then restored comes
      // back zoomed.
      w.minimized = true;
      break;
    case k_sw_showmaximized:
      w.minimized = false;
      w.maximized = true;
      break;
    case k_sw_restore:
    case k_sw_shownoactivate:
      // An iconic window comes back as it was before, zoomed or not.
      if (w.minimized) {
        w.minimized = false;
      } else if (!w.stays_maximized) {
        // `stays_maximized` models a program that ignores the request to leave the zoomed state.
        w.maximized = false;
      }
      break;
    case k_sw_shownormal:
    case k_sw_showdefault:
      // Unlike SW_RESTORE, this clears both states at once: a window minimized from the zoomed
      // state comes back at its normal rectangle, unless it stays zoomed by its own choice.
      w.minimized = false;
      if (!w.stays_maximized) w.maximized = false;
      break;
    default:  // SW_HIDE, SW_SHOW, SW_SHOWNA: visibility only
      break;
  }
  place_outer(foreign);
}

// A zoomed window covers the work area of the monitor that holds most of its normal rectangle;
// otherwise it sits at the normal rectangle itself. If it is zoomed and no known monitor overlaps,
// the old rectangle stays.
void SimWindowManager::place_outer(Foreign& foreign) {
  if (!foreign.window.maximized) {
    foreign.outer = foreign.window.normal;
    return;
  }
  if (const Monitor* monitor = largest_overlap(state_->screens, foreign.window.normal)) {
    foreign.outer = monitor->work;
  }
}

// Gives the queries one picture of a window, whether it is this process's or another program's,
// with due requests applied first. The mutex must be held. An unknown handle gives none.
std::optional<SimWindowManager::View> SimWindowManager::view(WindowHandle handle) {
  if (auto found = state_->foreign.find(handle); found != state_->foreign.end()) {
    settle(found->second);
    const SimForeignWindow& w = found->second.window;
    return View{found->second.outer, w.normal,    (w.ex_style & k_ws_ex_toolwindow) != 0,
                w.maximized,         w.minimized, w.placement_flags};
  }
  if (auto found = state_->windows.find(handle); found != state_->windows.end()) {
    const SimWindow& w = found->second.info;
    // A child's position is stored relative to its parent, so the parent's place on the screen is
    // added, level by level: a child at (10, 20) in a parent at (100, 200) is at (110, 220).
    ScreenRect rect{w.x, w.y, w.x + w.width, w.y + w.height};
    if (w.parent != 0) {
      if (auto parent = view(w.parent)) {
        rect = shifted(rect, parent->outer.left, parent->outer.top);
      }
    }
    // Own windows are neither zoomed nor minimized here, and their normal and current rectangles
    // are the same.
    return View{rect, rect, (w.ex_style & k_ws_ex_toolwindow) != 0, false, false};
  }
  return std::nullopt;
}

bool SimWindowManager::is_window(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  return view(window).has_value();
}

bool SimWindowManager::is_iconic(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  auto seen = view(window);
  return seen && seen->minimized;
}

bool SimWindowManager::is_zoomed(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  auto seen = view(window);
  return seen && seen->maximized;
}

// Looks through windows of other processes, simulated programs and own windows in turn. An unknown
// handle gives a default result instead of an error.
WindowThreadProcess SimWindowManager::window_thread_process_id(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  if (auto found = state_->outside.find(window); found != state_->outside.end()) {
    return {found->second.found.thread_id, found->second.found.process_id};
  }
  if (auto found = state_->foreign.find(window); found != state_->foreign.end()) {
    return {found->second.window.thread_id, found->second.window.process_id};
  }
  if (auto found = state_->windows.find(window); found != state_->windows.end()) {
    // Own thread ids are the manager's small counter values, so they differ from what the
    // operating system calls the thread.
    return {static_cast<std::uint32_t>(found->second.thread), found->second.process_id};
  }
  return {};
}

// As with GetClassNameW, 0 means failure and there is no error code to read. Other programs' names
// are stored in UTF-16, own names in UTF-8 and converted here.
std::int32_t SimWindowManager::class_name(WindowHandle window, std::span<char16_t> buffer) {
  if (faults_.check(k_fault_get_class_name)) return 0;
  std::u16string name;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    if (auto found = state_->foreign.find(window); found != state_->foreign.end()) {
      name = found->second.window.class_name;
    } else if (auto own = state_->windows.find(window); own != state_->windows.end()) {
      name = utf8_to_utf16(own->second.info.class_name);
    } else {
      return 0;
    }
  }
  return copy_terminated(name, buffer);
}

// Works like class_name(), but has no point where a test can make it fail. An empty title and an
// unknown handle both give 0.
std::int32_t SimWindowManager::window_text(WindowHandle window, std::span<char16_t> buffer) {
  std::u16string text;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    if (auto found = state_->foreign.find(window); found != state_->foreign.end()) {
      text = found->second.window.title;
    } else if (auto own = state_->windows.find(window); own != state_->windows.end()) {
      text = utf8_to_utf16(own->second.info.title);
    } else {
      return 0;
    }
  }
  return copy_terminated(text, buffer);
}

Result<ScreenRect, Win32Error> SimWindowManager::window_rect(WindowHandle window) {
  if (auto injected = faults_.check(k_fault_get_window_rect)) return fail(*injected);
  std::lock_guard<std::mutex> held(state_->mutex);
  auto seen = view(window);
  if (!seen) return fail(k_error_invalid_window_handle);
  // A minimized window answers the parked position, while its restored rectangle remains available
  // from window_placement().
  if (seen->minimized) return k_iconic_rect;
  return seen->outer;
}

// Reports the show state and the normal rectangle, the latter in workspace coordinates unless it
// is a tool window, as GetWindowPlacement does.
Result<WindowPlacement, Win32Error> SimWindowManager::window_placement(WindowHandle window,
                                                                       std::uint32_t length) {
  if (auto injected = faults_.check(k_fault_get_window_placement)) return fail(*injected);
  // Read before the lock, because monitors() takes the same mutex.
  const auto screens = monitors();
  std::lock_guard<std::mutex> held(state_->mutex);
  auto seen = view(window);
  if (!seen) return fail(k_error_invalid_window_handle);
  if (length != k_placement_length) return fail(k_error_invalid_parameter);
  WindowPlacement placement;
  placement.length = length;
  placement.flags = seen->placement_flags;
  // Minimized is tested first, so a window that is both minimized and zoomed reports as minimized.
  placement.show_command = static_cast<std::uint32_t>(seen->minimized   ? k_sw_showminimized
                                                      : seen->maximized ? k_sw_showmaximized
                                                                        : k_sw_shownormal);
  placement.min_position = {-1, -1};
  placement.max_position = {-1, -1};
  placement.normal_position = seen->normal;
  if (!seen->tool) {
    if (const Monitor* monitor = largest_overlap(screens, seen->normal)) {
      // Workspace coordinates start at the work area's corner. With a taskbar 60 wide on the left
      // of a monitor at 0, a window at 160 is reported at 100. With a taskbar at the bottom both
      // offsets are 0 and nothing changes.
      placement.normal_position = shifted(seen->normal, monitor->rect.left - monitor->work.left,
                                          monitor->rect.top - monitor->work.top);
    }
  }
  return placement;
}

// Own windows move at once; other programs' windows get a request and answer it as their move
// response says. The handle for the stacking order is ignored, since no such order is kept.
Status<Win32Error> SimWindowManager::set_window_pos(WindowHandle window, WindowHandle,
                                                    std::int32_t x, std::int32_t y,
                                                    std::int32_t width, std::int32_t height,
                                                    std::uint32_t flags) {
  if (auto injected = faults_.check(k_fault_set_window_pos)) return fail(*injected);
  std::lock_guard<std::mutex> held(state_->mutex);
  auto seen = view(window);
  if (!seen) return fail(k_error_invalid_window_handle);
  ScreenRect asked = seen->outer;
  // Moves first and sizes afterwards, so that the new width and height are measured from the new
  // corner. Each flag that is set keeps that part of the current rectangle.
  if ((flags & k_swp_nomove) == 0) asked = shifted(asked, x - asked.left, y - asked.top);
  if ((flags & k_swp_nosize) == 0) {
    asked.right = asked.left + width;
    asked.bottom = asked.top + height;
  }
  if (auto own = state_->windows.find(window); own != state_->windows.end()) {
    SimWindow& info = own->second.info;
    // A child's position is in its parent's client coordinates.
    if (info.parent != 0) {
      // Starts again from the stored values, because `asked` was worked out in screen coordinates.
      asked = {info.x, info.y, info.x + info.width, info.y + info.height};
      if ((flags & k_swp_nomove) == 0) asked = shifted(asked, x - asked.left, y - asked.top);
      if ((flags & k_swp_nosize) == 0) {
        asked.right = asked.left + width;
        asked.bottom = asked.top + height;
      }
    }
    if ((flags & k_swp_showwindow) != 0) info.visible = true;
    info.x = asked.left;
    info.y = asked.top;
    info.width = asked.right - asked.left;
    info.height = asked.bottom - asked.top;
    return {};
  }
  // view() found the window and it is not one of our own, so it must be in this table.
  Foreign& foreign = state_->foreign.at(window);
  const SimMoveResponse& response = foreign.window.moves;
  // The caller still gets success, as from a program that quietly refuses to be moved; only
  // reading the rectangle back shows it.
  if (response.kind == SimMoveResponse::Kind::Ignore) return {};
  Request request;
  // A snapping program goes to its own rectangle, whatever was asked for.
  request.move = response.kind == SimMoveResponse::Kind::Snap ? response.snap_to : asked;
  request.due = clock_.now();
  // Only asynchronous calls see the program's delay; the others are due at once.
  if ((flags & k_swp_asyncwindowpos) != 0) request.due += response.delay;
  foreign.pending.push_back(request);
  // Carries out a request that is due now, unless an earlier one in the queue is still waiting for
  // its time.
  settle(foreign);
  return {};
}

MonitorHandle SimWindowManager::monitor_from_rect(const ScreenRect& rect, std::uint32_t flags) {
  const auto screens = monitors();
  if (const Monitor* monitor = largest_overlap(screens, rect)) return monitor->handle;
  // Only this flag gives 0 for a rectangle that lies on no monitor.
  if (flags == k_monitor_defaulttonull) return 0;
  // Nearest and primary alike fall back on the primary here.
  for (const Monitor& monitor : screens) {
    if (monitor.primary) return monitor.handle;
  }
  // Reached when the display model marks no monitor as primary.
  return screens.empty() ? 0 : screens.front().handle;
}

// An unknown window gives 0 even if the flags ask for a default monitor.
MonitorHandle SimWindowManager::monitor_from_window(WindowHandle window, std::uint32_t flags) {
  std::optional<ScreenRect> rect;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    // A minimized window is judged by where it will be restored, since its parked position lies on
    // no monitor.
    if (auto seen = view(window)) rect = seen->minimized ? seen->normal : seen->outer;
  }
  if (!rect) return 0;
  // Called after the block above has released the mutex, because it reads the monitors, which
  // takes it again.
  return monitor_from_rect(*rect, flags);
}

// The size tells which structure the caller has: only the extended one has room for the device
// name, so the plain one gets an empty string.
Result<MonitorInfo, Win32Error> SimWindowManager::monitor_info(MonitorHandle monitor,
                                                               std::uint32_t size) {
  if (auto injected = faults_.check(k_fault_get_monitor_info)) return fail(*injected);
  if (size != k_monitor_info_size && size != k_monitor_info_ex_size) {
    return fail(k_error_invalid_parameter);
  }
  for (const Monitor& screen : monitors()) {
    if (screen.handle != monitor) continue;
    return MonitorInfo{screen.rect, screen.work, screen.primary ? k_monitorinfof_primary : 0u,
                       size == k_monitor_info_ex_size ? screen.device : std::string()};
  }
  return fail(k_error_invalid_handle);
}

std::uint32_t SimWindowManager::dpi_for_window(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  if (auto found = state_->foreign.find(window); found != state_->foreign.end()) {
    return found->second.window.dpi;
  }
  // Own windows are always at 96; 0 means an unknown handle.
  return state_->windows.contains(window) ? 96 : 0;
}

// A minimized window still counts as visible. Due requests are applied first, so a delayed show or
// hide is seen once its time has passed.
bool SimWindowManager::is_window_visible(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  if (auto found = state_->foreign.find(window); found != state_->foreign.end()) {
    settle(found->second);
    return found->second.window.visible;
  }
  auto own = state_->windows.find(window);
  return own != state_->windows.end() && own->second.info.visible;
}

WindowHandle SimWindowManager::desktop_window() {
  std::lock_guard<std::mutex> held(state_->mutex);
  return state_->desktop;
}

WindowHandle SimWindowManager::shell_window() {
  std::lock_guard<std::mutex> held(state_->mutex);
  return state_->shell;
}

// 0 means either no extended styles or an unknown handle; the caller cannot tell which.
std::uint32_t SimWindowManager::window_ex_style(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  if (auto found = state_->foreign.find(window); found != state_->foreign.end()) {
    return found->second.window.ex_style;
  }
  auto own = state_->windows.find(window);
  return own == state_->windows.end() ? 0 : own->second.info.ex_style;
}

Result<std::uint32_t, HResult> SimWindowManager::window_cloaked(WindowHandle window) {
  if (auto injected = faults_.check(k_fault_dwm_get_window_attribute)) return fail(*injected);
  std::lock_guard<std::mutex> held(state_->mutex);
  if (auto found = state_->foreign.find(window); found != state_->foreign.end()) {
    return found->second.window.cloaked;
  }
  // Own windows are never cloaked.
  if (state_->windows.contains(window)) return 0u;
  return fail(hresult_from_win32(k_error_invalid_window_handle));
}

// Gives the same rectangle as the window's outer one, without any invisible borders. Unlike
// window_rect(), it does not answer the parked position for a minimized window.
Result<ScreenRect, HResult> SimWindowManager::extended_frame_bounds(WindowHandle window) {
  if (auto injected = faults_.check(k_fault_dwm_get_window_attribute)) return fail(*injected);
  std::lock_guard<std::mutex> held(state_->mutex);
  auto seen = view(window);
  if (!seen) return fail(hresult_from_win32(k_error_invalid_window_handle));
  return seen->outer;
}

// Only own windows take the preference; it is stored for corner_preference() and changes nothing
// else.
Status<HResult> SimWindowManager::set_window_corner_preference(WindowHandle window,
                                                               std::uint32_t preference) {
  if (auto injected = faults_.check(k_fault_dwm_set_window_attribute)) return fail(*injected);
  std::lock_guard<std::mutex> held(state_->mutex);
  auto own = state_->windows.find(window);
  if (own == state_->windows.end()) return fail(hresult_from_win32(k_error_invalid_window_handle));
  own->second.corner_preference = preference;
  return {};
}

std::optional<std::uint32_t> SimWindowManager::corner_preference(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  auto own = state_->windows.find(window);
  if (own == state_->windows.end()) return std::nullopt;
  return own->second.corner_preference;
}

// The reverse of window_placement(): turns the normal rectangle back into screen coordinates,
// stores it and applies the show command.
Status<Win32Error> SimWindowManager::set_window_placement(WindowHandle window,
                                                          const WindowPlacement& placement) {
  if (auto injected = faults_.check(k_fault_set_window_placement)) return fail(*injected);
  const auto screens = monitors();
  std::lock_guard<std::mutex> held(state_->mutex);
  auto seen = view(window);
  if (!seen) return fail(k_error_invalid_window_handle);
  if (placement.length != k_placement_length) return fail(k_error_invalid_parameter);
  // Back from the workspace of the monitor that holds most of the rectangle there.
  ScreenRect normal = placement.normal_position;
  if (!seen->tool) {
    const Monitor* best = nullptr;
    std::int64_t best_area = 0;
    for (const Monitor& monitor : screens) {
      // The rectangle is still in workspace coordinates, so each monitor is moved into them before
      // the overlap is measured.
      const ScreenRect workspace = shifted(monitor.rect, monitor.rect.left - monitor.work.left,
                                           monitor.rect.top - monitor.work.top);
      if (const std::int64_t area = overlap_area(workspace, normal); area > best_area) {
        best = &monitor;
        best_area = area;
      }
    }
    if (best != nullptr) {
      // With a taskbar 60 wide on the left, a rectangle at 100 goes back to 160, which undoes the
      // shift window_placement() made.
      normal = shifted(normal, best->work.left - best->rect.left, best->work.top - best->rect.top);
    }
  }
  const auto command = static_cast<std::int32_t>(placement.show_command);
  if (auto own = state_->windows.find(window); own != state_->windows.end()) {
    SimWindow& info = own->second.info;
    info.x = normal.left;
    info.y = normal.top;
    info.width = normal.right - normal.left;
    info.height = normal.bottom - normal.top;
    // Own windows take only the rectangle and the visibility; a command to minimize or zoom just
    // shows them.
    info.visible = command != k_sw_hide;
    return {};
  }
  Foreign& foreign = state_->foreign.at(window);
  const SimMoveResponse& response = foreign.window.moves;
  // A program that ignores moves keeps its rectangle but still takes the flags and the show
  // command below. Nothing here goes through the request queue or waits for the delay.
  if (response.kind == SimMoveResponse::Kind::Apply) foreign.window.normal = normal;
  if (response.kind == SimMoveResponse::Kind::Snap) foreign.window.normal = response.snap_to;
  foreign.window.placement_flags = placement.flags;
  apply_show(foreign, command);
  return {};
}

// For another program's window, true means the request was queued, not that it took effect: that
// happens after the window's delay. Own windows change at once.
bool SimWindowManager::show_window_async(WindowHandle window, std::int32_t command) {
  if (faults_.check(k_fault_show_window_async)) return false;
  (void)monitors();  // a zoomed window needs the current work areas
  std::lock_guard<std::mutex> held(state_->mutex);
  if (auto own = state_->windows.find(window); own != state_->windows.end()) {
    own->second.info.visible = command != k_sw_hide;
    return true;
  }
  auto found = state_->foreign.find(window);
  if (found == state_->foreign.end()) return false;
  Foreign& foreign = found->second;
  Request request;
  request.due = clock_.now() + foreign.window.moves.delay;
  request.show = command;
  foreign.pending.push_back(request);
  settle(foreign);
  return true;
}

// Visits the top-level windows of this process and of the simulated programs. The handles are
// collected first and visited with the mutex released, so the callback can query or change
// windows; one it removes may still be visited afterwards.
Status<Win32Error> SimWindowManager::enumerate_windows(
    const std::function<bool(WindowHandle)>& visit) {
  if (auto injected = faults_.check(k_fault_enum_windows)) return fail(*injected);
  std::vector<WindowHandle> top_level;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    for (const auto& [handle, own] : state_->windows) {
      if (own.info.parent == 0) top_level.push_back(handle);
    }
    for (const auto& [handle, foreign] : state_->foreign) {
      if (foreign.window.parent == 0) top_level.push_back(handle);
    }
  }
  // Handles are handed out in increasing order, so this is the order the windows were made.
  std::sort(top_level.begin(), top_level.end());
  for (WindowHandle handle : top_level) {
    // A stopped enumeration returns FALSE, with whatever last error the callback left.
    if (!visit(handle)) return fail(Win32Error{0});
  }
  return {};
}

void SimWindowManager::set_desktop_window(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  state_->desktop = window;
}

void SimWindowManager::set_shell_window(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  state_->shell = window;
}

// Visits all descendants level by level. Unlike enumerate_windows(), a callback that stops early
// still gives success, as EnumChildWindows has no meaningful result.
Status<Win32Error> SimWindowManager::enumerate_child_windows(
    WindowHandle parent, const std::function<bool(WindowHandle)>& visit) {
  if (auto injected = faults_.check(k_fault_enum_child_windows)) return fail(*injected);
  std::vector<WindowHandle> children;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    // The children, then theirs.
    std::vector<WindowHandle> parents{parent};
    // The list grows while it is walked, so it is read by index; iterators would not survive the
    // growth. The size limit ends the walk even if windows name each other as parents.
    for (std::size_t next = 0; next < parents.size() && parents.size() < 4096; ++next) {
      for (const auto& [handle, own] : state_->windows)
        if (own.info.parent == parents[next]) parents.push_back(handle);
      for (const auto& [handle, foreign] : state_->foreign)
        if (foreign.window.parent == parents[next]) parents.push_back(handle);
    }
    // The first entry is the parent the walk began with, which is not its own child.
    children.assign(parents.begin() + 1, parents.end());
  }
  for (WindowHandle handle : children)
    if (!visit(handle)) break;
  return {};
}

// Stands for two system calls, opening the process and asking for its image, so a test can make
// either of them fail on its own.
Result<std::u16string, Win32Error> SimWindowManager::process_image_name(std::uint32_t process_id) {
  if (auto injected = faults_.check(k_fault_open_process)) return fail(*injected);
  std::u16string image;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    auto found = state_->images.find(process_id);
    if (found == state_->images.end()) return fail(k_error_invalid_parameter);
    image = found->second;
  }
  if (auto injected = faults_.check(k_fault_query_image_name)) return fail(*injected);
  // The buffer must also hold the terminating zero, so a name exactly as long as the buffer is
  // already too long.
  if (image.size() >= k_image_name_units) return fail(k_error_insufficient_buffer);
  return image;
}

// Finds the top-level window under a point. No stacking order is kept, so within each group the
// first match in table order wins.
WindowHandle SimWindowManager::window_from_point(ScreenPoint point) {
  std::lock_guard<std::mutex> held(state_->mutex);
  const auto holds = [&](const ScreenRect& rect) {
    // Left and top edges belong to the window, right and bottom do not, so two windows side by
    // side never both hold a point on the shared edge.
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y &&
           point.y < rect.bottom;
  };
  // The process's own windows are the topmost mirrors; other programs' windows lie below.
  for (const auto& [handle, window] : state_->windows) {
    const SimWindow& w = window.info;
    if (w.parent == 0 && w.visible && holds({w.x, w.y, w.x + w.width, w.y + w.height}))
      return handle;
  }
  for (auto& [handle, foreign] : state_->foreign) {
    settle(foreign);
    // A minimized window still has its old outer rectangle here, so it must be left out
    // explicitly.
    if (foreign.window.parent == 0 && foreign.window.visible && !foreign.window.minimized &&
        holds(foreign.outer))
      return handle;
  }
  return 0;
}

WindowHandle SimWindowManager::root_ancestor(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  // The limit ends the climb if windows name each other as parents; after 64 steps the window
  // reached is returned.
  for (int depth = 0; depth < 64; ++depth) {
    WindowHandle parent = 0;
    if (auto found = state_->foreign.find(window); found != state_->foreign.end())
      parent = found->second.window.parent;
    else if (auto own = state_->windows.find(window); own != state_->windows.end())
      parent = own->second.info.parent;
    else
      return 0;
    if (parent == 0) return window;
    window = parent;
  }
  return window;
}

void SimWindowManager::set_process_image(std::uint32_t process_id, std::u16string image) {
  std::lock_guard<std::mutex> held(state_->mutex);
  state_->images[process_id] = std::move(image);
}

// Reserves a handle, then lets reuse_handle() fill it. The lock is released in between, because
// reuse_handle() takes it again.
WindowHandle SimWindowManager::add_foreign_window(const SimForeignWindow& window) {
  WindowHandle handle = 0;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    handle = next_window_;
    next_window_ += 0x10;
  }
  reuse_handle(handle, window);
  return handle;
}

std::vector<WindowMessage> SimWindowManager::foreign_posts(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  auto found = state_->foreign.find(window);
  if (found == state_->foreign.end()) return {};
  return found->second.posts;
}

// Removes another program's window without any message. Its children stay in the table and still
// name it as parent, so root_ancestor() gives 0 for them.
void SimWindowManager::vanish(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  state_->foreign.erase(window);
}

// Puts a different window behind a handle, as happens when Windows gives an old handle value to a
// new window. Recorded posts and waiting requests of the old one are gone, and the new one starts
// at its normal rectangle or zoomed.
void SimWindowManager::reuse_handle(WindowHandle window, const SimForeignWindow& replacement) {
  (void)monitors();  // a zoomed window needs the current work areas
  std::lock_guard<std::mutex> held(state_->mutex);
  Foreign foreign{replacement, replacement.normal, {}, {}};
  place_outer(foreign);
  state_->foreign[window] = foreign;
}

// Applies to requests made from now on; those already waiting keep the target and due time worked
// out when they were made.
void SimWindowManager::set_move_response(WindowHandle window, const SimMoveResponse& response) {
  std::lock_guard<std::mutex> held(state_->mutex);
  if (auto found = state_->foreign.find(window); found != state_->foreign.end()) {
    found->second.window.moves = response;
  }
}

std::optional<SimForeignState> SimWindowManager::foreign_window(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  auto found = state_->foreign.find(window);
  if (found == state_->foreign.end()) return std::nullopt;
  settle(found->second);
  // The last value says whether requests are still waiting, so a test can tell a window that
  // refused a move from one that has yet to carry it out.
  return SimForeignState{window, found->second.window, found->second.outer,
                         !found->second.pending.empty()};
}

std::vector<SimForeignState> SimWindowManager::foreign_windows() {
  std::lock_guard<std::mutex> held(state_->mutex);
  std::vector<SimForeignState> out;
  for (auto& [handle, foreign] : state_->foreign) {
    settle(foreign);
    out.push_back({handle, foreign.window, foreign.outer, !foreign.pending.empty()});
  }
  return out;
}

// The new work area shows at the next call of monitors(). A window that is already zoomed keeps
// its rectangle until it is placed again.
void SimWindowManager::set_work_area_insets(const std::string& monitor_path,
                                            const ScreenRect& insets) {
  std::lock_guard<std::mutex> held(state_->mutex);
  state_->insets[monitor_path] = insets;
}

// Refreshes the monitors first, since a handle is made only when monitors() first sees the path.
MonitorHandle SimWindowManager::monitor_of(const std::string& monitor_path) {
  (void)monitors();
  std::lock_guard<std::mutex> held(state_->mutex);
  auto found = state_->monitor_handles.find(monitor_path);
  return found == state_->monitor_handles.end() ? 0 : found->second;
}

// Gives the same id for the same name, ignoring ASCII case. The mutex must be held.
std::uint32_t SimWindowManager::State::message_id(std::string_view name) {
  auto [place, added] = registered_messages.try_emplace(ascii_lowercase(name), 0);
  // The new entry is already counted, so the first name gets 0xC001, the second 0xC002. That is
  // inside the range Windows keeps for registered messages, and as names are not removed, no id is
  // given twice.
  if (added) place->second = 0xC000 + static_cast<std::uint32_t>(registered_messages.size());
  return place->second;
}

Result<std::uint32_t, Win32Error> SimWindowManager::register_window_message(std::string_view name) {
  if (auto injected = faults_.check(k_fault_register_window_message)) return fail(*injected);
  if (name.empty()) return fail(k_error_invalid_parameter);
  std::lock_guard<std::mutex> held(state_->mutex);
  return state_->message_id(name);
}

namespace {
// Compares in UTF-8 and ignores the case of ASCII letters only.
bool same_class(const std::u16string& name, std::string_view wanted) {
  return ascii_lowercase(utf16_to_utf8(name)) == ascii_lowercase(wanted);
}
}  // namespace

// Windows known to this manager come first, simulated programs included; only then are the other
// processes asked.
WindowHandle SimWindowManager::find_window(std::string_view class_name) {
  if (const WindowHandle here = find_window_ex(0, 0, class_name); here != 0) return here;
  return find_outside(class_name);
}

// Looks for a window published by another process and gives it a local handle. A class found
// before keeps its handle while its thread and process are refreshed, so repeated searches do not
// use up handles.
WindowHandle SimWindowManager::find_outside(std::string_view class_name) {
  if (shared_ == nullptr) return 0;
  // Asked before the lock is taken, so the mutex is not held during a call into the shared
  // windows.
  const std::optional<SharedWindows::Found> found = shared_->find(class_name);
  std::lock_guard<std::mutex> held(state_->mutex);
  const std::string wanted = ascii_lowercase(class_name);
  auto known = std::find_if(state_->outside.begin(), state_->outside.end(), [&](const auto& entry) {
    return ascii_lowercase(entry.second.class_name) == wanted;
  });
  if (!found) {
    // The window is gone elsewhere, so its old handle stops working here as well.
    if (known != state_->outside.end()) state_->outside.erase(known);
    return 0;
  }
  if (known != state_->outside.end()) {
    known->second.found = *found;
    return known->first;
  }
  const WindowHandle handle = next_window_;
  next_window_ += 0x10;
  state_->outside[handle] = Outside{std::string(class_name), *found};
  return handle;
}

// Publishes a top-level window so that other processes can find it by class and post to it.
// Calling it again renews the publication. The mutex is released around renew() and publish(),
// because a delivery that comes in meanwhile needs it.
Status<Win32Error> SimWindowManager::share_window(WindowHandle window) {
  if (auto injected = faults_.check(k_fault_share_window)) return fail(*injected);
  std::string class_name;
  std::uint32_t process_id = 0;
  ThreadId thread = 0;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    auto found = state_->windows.find(window);
    if (found == state_->windows.end()) return fail(k_error_invalid_window_handle);
    // The owner's thread, which alone destroys it, so the window stays while it is published.
    if (found->second.thread != current_thread()) return fail(k_error_access_denied);
    if (found->second.info.parent != 0) return fail(k_error_invalid_parameter);
    // Without shared windows there is nobody to publish to, and that counts as success.
    if (shared_ == nullptr) return {};
    if (auto shared = state_->shared.find(window); shared != state_->shared.end()) {
      class_name = shared->second;
    }
  }
  // Shared already: what the other processes read of it is put right if something wrote over it.
  if (!class_name.empty()) return shared_->renew(class_name);
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    // Looked up afresh, because the lock was released since the first check and the old iterator
    // cannot be relied on.
    auto found = state_->windows.find(window);
    if (found == state_->windows.end()) return fail(k_error_invalid_window_handle);
    class_name = found->second.info.class_name;
    process_id = found->second.process_id;
    thread = found->second.thread;
  }
  // The callback keeps a plain pointer to the manager, which is why the window must be withdrawn
  // before either is gone: destroy_window() and the destructor see to that.
  auto published = shared_->publish(
      class_name, process_id, static_cast<std::uint32_t>(thread),
      [this, window](std::string_view message, std::uintptr_t wparam, std::intptr_t lparam) {
        deliver_shared(window, message, wparam, lparam);
      });
  if (!published) return fail(published.error());
  std::lock_guard<std::mutex> held(state_->mutex);
  // Entered only after publishing succeeded; the entry is what tells the two of them that there is
  // something to withdraw.
  state_->shared[window] = std::move(class_name);
  return {};
}

// Turns a message from another process into an ordinary posted one, using this process's id for
// its name. If the window has gone in the meantime, the message is dropped.
void SimWindowManager::deliver_shared(WindowHandle window, std::string_view message,
                                      std::uintptr_t wparam, std::intptr_t lparam) {
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    auto found = state_->windows.find(window);
    if (found == state_->windows.end()) return;
    // A name this process never registered is no message any of its windows handles: it is
    // dropped, and registering it here would let other processes fill the table for good.
    auto known = state_->registered_messages.find(ascii_lowercase(message));
    if (known == state_->registered_messages.end()) return;
    push(found->second.thread, {{window, known->second, wparam, lparam}, false, {}});
  }
  state_->deliver_notices();
}

// Set without the mutex, so it belongs before other threads start using the manager. The pointer
// is not owned, and the destructor still uses it for windows left shared, so the object must
// outlive the manager.
void SimWindowManager::set_shared_windows(SharedWindows* shared) {
  shared_ = shared;
}

// Finds the next window of a class under a parent, where parent 0 means the top-level windows.
// Passing the last result as `child_after` continues the search; the start is the next larger
// handle, so it works even if that window has gone since.
WindowHandle SimWindowManager::find_window_ex(WindowHandle parent, WindowHandle child_after,
                                              std::string_view class_name) {
  std::lock_guard<std::mutex> held(state_->mutex);
  // Windows of both kinds, in the order they were made: their handles grow.
  std::map<WindowHandle, std::u16string> candidates;
  for (const auto& [handle, own] : state_->windows) {
    if (own.info.parent == parent) candidates[handle] = utf8_to_utf16(own.info.class_name);
  }
  for (const auto& [handle, foreign] : state_->foreign) {
    if (foreign.window.parent == parent) candidates[handle] = foreign.window.class_name;
  }
  for (auto it = child_after == 0 ? candidates.begin() : candidates.upper_bound(child_after);
       it != candidates.end(); ++it) {
    if (same_class(it->second, class_name)) return it->first;
  }
  return 0;
}

WindowHandle SimWindowManager::parent_window(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  if (auto found = state_->foreign.find(window); found != state_->foreign.end()) {
    return found->second.window.parent;
  }
  auto own = state_->windows.find(window);
  return own == state_->windows.end() ? 0 : own->second.info.parent;
}

// Windows have no frame or title bar here, so the client area is as large as the whole window and
// starts at 0, 0.
Result<ScreenRect, Win32Error> SimWindowManager::client_rect(WindowHandle window) {
  if (auto injected = faults_.check(k_fault_get_client_rect)) return fail(*injected);
  std::lock_guard<std::mutex> held(state_->mutex);
  auto seen = view(window);
  if (!seen) return fail(k_error_invalid_window_handle);
  return ScreenRect{0, 0, seen->outer.right - seen->outer.left,
                    seen->outer.bottom - seen->outer.top};
}

// The client area begins at the window's outer corner: point (150, 260) in a window at (100, 200)
// becomes (50, 60).
Result<ScreenPoint, Win32Error> SimWindowManager::screen_to_client(WindowHandle window,
                                                                   ScreenPoint point) {
  if (auto injected = faults_.check(k_fault_screen_to_client)) return fail(*injected);
  std::lock_guard<std::mutex> held(state_->mutex);
  auto seen = view(window);
  if (!seen) return fail(k_error_invalid_window_handle);
  return ScreenPoint{point.x - seen->outer.left, point.y - seen->outer.top};
}

// Any window known here can become the foreground window, and no activation message is sent.
// destroy_window() resets the value to 0 when that window goes.
bool SimWindowManager::set_foreground_window(WindowHandle window) {
  if (faults_.check(k_fault_set_foreground_window)) return false;
  std::lock_guard<std::mutex> held(state_->mutex);
  if (!view(window)) return false;
  state_->foreground = window;
  return true;
}

WindowHandle SimWindowManager::foreground_window() {
  std::lock_guard<std::mutex> held(state_->mutex);
  return state_->foreground;
}

// Only own windows and the action to allow are accepted. The message is added to a list for
// allowed_messages(), where a repeated call appears twice; the list plays no part in how messages
// are delivered.
Status<Win32Error> SimWindowManager::allow_message(WindowHandle window, std::uint32_t message,
                                                   std::uint32_t action) {
  if (auto injected = faults_.check(k_fault_change_window_message_filter)) return fail(*injected);
  std::lock_guard<std::mutex> held(state_->mutex);
  if (!state_->windows.contains(window)) return fail(k_error_invalid_window_handle);
  if (action != k_msgflt_allow) return fail(k_error_invalid_parameter);
  state_->allowed[window].push_back(message);
  return {};
}

std::vector<std::uint32_t> SimWindowManager::allowed_messages(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  auto found = state_->allowed.find(window);
  return found == state_->allowed.end() ? std::vector<std::uint32_t>{} : found->second;
}

DpiAwarenessContext SimWindowManager::window_dpi_awareness_context(WindowHandle window) {
  std::lock_guard<std::mutex> held(state_->mutex);
  if (auto found = state_->foreign.find(window); found != state_->foreign.end()) {
    return found->second.window.dpi_awareness;
  }
  // Own windows always report per-monitor awareness (v2), whatever context their thread has set; 0
  // means an unknown handle.
  return state_->windows.contains(window) ? k_sim_dpi_per_monitor_aware_v2 : 0;
}

// Sets the calling thread's context and returns the one before, which the caller can pass back to
// restore it. 0 means failure and is refused as a context, since it could not be told apart from
// one.
DpiAwarenessContext SimWindowManager::set_thread_dpi_awareness_context(
    DpiAwarenessContext context) {
  if (faults_.check(k_fault_set_thread_dpi_awareness)) return 0;
  if (context == 0) return 0;
  const ThreadId thread = current_thread();
  std::lock_guard<std::mutex> held(state_->mutex);
  // The first call has nothing stored yet and so reports per-monitor aware (v2) as the previous
  // context.
  auto [place, added] = state_->dpi_awareness.try_emplace(thread, k_sim_dpi_per_monitor_aware_v2);
  const DpiAwarenessContext previous = place->second;
  place->second = context;
  return previous;
}

// Reads without making an entry, so a thread that never set a context gets the default.
DpiAwarenessContext SimWindowManager::thread_dpi_awareness() {
  const ThreadId thread = current_thread();
  std::lock_guard<std::mutex> held(state_->mutex);
  auto found = state_->dpi_awareness.find(thread);
  return found == state_->dpi_awareness.end() ? k_sim_dpi_per_monitor_aware_v2 : found->second;
}

// Sends a registered message to this process's top-level windows, registering the name if it is
// new. Restarting Explorer uses this kind of broadcast for "TaskbarCreated". Other programs'
// windows do not receive it, and the procedures run at their threads' next peek_message().
void SimWindowManager::broadcast_registered_message(std::string_view name) {
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    const std::uint32_t message = state_->message_id(name);
    for (auto& [handle, window] : state_->windows) {
      if (window.info.parent != 0) continue;
      push(window.thread, {{handle, message, 0, 0}, true, {}});
    }
  }
  state_->deliver_notices();
}

// Gets the manager from the machine and publishes it as the platform's window manager, so that
// code using the Platform interface reaches this one.
SimWindowManager& attach_window_manager(Machine& machine) {
  SimWindowManager& manager = machine.extension<SimWindowManager>();
  machine.attach_family(&Platform::window_manager, static_cast<WindowManager*>(&manager));
  return manager;
}

}  // namespace zavo::platform::sim
