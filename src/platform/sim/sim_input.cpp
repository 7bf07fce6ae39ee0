/*
 * Simulates one Windows machine's mouse, keyboard, cursor, raw input and desktop calls around a
 * single queue of input events. Injected and physical input is queued under one mutex; `advance`
 * moves the head on until it needs a hook, and that hook's thread is woken to call `pump`. An
 * event that its hooks let pass moves the cursor if it is a move, then leaves the queue. Code that
 * adds events or removes hooks must run `advance` before unlocking, or the queue can stall. Hook
 * procedures, wakers and posters run without the mutex, so they may call back in.
 */
#include "platform/sim/sim_input.h"

#include <algorithm>

#include "platform/sim/display_model.h"
#include "platform/sim/faults.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_window_manager.h"
#include "platform/sim/virtual_clock.h"

namespace zavo::platform::sim {

namespace {

// The procedure sits behind a shared pointer so that `pump` can copy the pointer, release the
// mutex and finish the call even if the hook is removed meanwhile.
struct Hook {
  HookHandle handle = 0;
  std::thread::id thread;
  std::shared_ptr<MouseHookProcedure> mouse;  // one of the two is set
  std::shared_ptr<KeyboardHookProcedure> keyboard;
};

// One input on its way through its hooks. `next` indexes the hook in `chain` that is due or
// running, and equals the chain's size once all of them have passed the event on.
struct Event {
  bool is_mouse = true;
  MouseHookEvent mouse;
  KeyboardHookEvent keyboard;
  bool moves_cursor = false;
  // Where the event happens, settled when it begins: its own point, the cursor, or the cursor
  // moved by `delta`.
  enum class Place { Given, Cursor, Relative } place = Place::Given;
  // Added to the cursor when the event begins, not when it is queued: two moves by (5, 0) from x =
  // 100, both passed on, reach 105 and then 110.
  ScreenPoint delta;
  // Handles rather than pointers, because hooks can be erased while the event waits; `advance`
  // skips a handle that no longer resolves.
  std::vector<HookHandle> chain;  // fixed when the event begins, last installed first
  std::size_t next = 0;
  bool started = false;
  bool running = false;  // a hook of the chain runs on its thread right now
};

// Keeps a few raw records for reads after their message; older ones are forgotten.
constexpr std::size_t k_raw_records_kept = 1024;

// Windows drops the hooks of a thread that ends: each thread that installed one runs these.
struct ThreadExit {
  std::vector<std::weak_ptr<void>> machines;  // whose input this thread has hooked
  std::vector<std::function<void()>> actions;
  ~ThreadExit() {
    for (auto& action : actions) action();
  }
};
thread_local ThreadExit this_thread_exit;

// Maps a single flag bit to the message that hooks see. The result 0 marks a bit without a
// message, which lets `inject_foreign` step through the whole bit range and skip the gaps.
std::uint32_t button_message(std::uint32_t flag) {
  switch (flag) {
    case k_mouseeventf_leftdown:
      return k_wm_lbutton_down;
    case k_mouseeventf_leftup:
      return k_wm_lbutton_up;
    case k_mouseeventf_rightdown:
      return k_wm_rbutton_down;
    case k_mouseeventf_rightup:
      return k_wm_rbutton_up;
    case k_mouseeventf_middledown:
      return k_wm_mbutton_down;
    case k_mouseeventf_middleup:
      return k_wm_mbutton_up;
    case k_mouseeventf_xdown:
      return k_wm_xbutton_down;
    case k_mouseeventf_xup:
      return k_wm_xbutton_up;
    case k_mouseeventf_wheel:
      return k_wm_mouse_wheel;
    case k_mouseeventf_hwheel:
      return k_wm_mouse_hwheel;
  }
  return 0;
}

// The pixel an absolute coordinate (0 to 65535) names: the exact inverse of the mapper's
// (x - left) * 65535 / (width - 1), rounded up.
std::int32_t absolute_to_pixel(std::int32_t normalized, std::int32_t origin, std::int32_t extent) {
  // 64-bit because the product below can outgrow 32 bits: 65535 times a span of 40000 is
  // 2,621,400,000.
  const std::int64_t span = extent < 2 ? 1 : extent - 1;
  const std::int64_t value = std::clamp<std::int64_t>(normalized, 0, 65535);
  // Adding 65534 before dividing rounds up, which undoes the mapper's rounding down. With left 0
  // and width 1920, pixel 100 maps to 3415; 3415 * 1919 / 65535 is 99.998, which rounds up to 100
  // again, where plain division would give 99.
  return static_cast<std::int32_t>(origin + (value * span + 65534) / 65535);
}

ScreenRect screen_rect(const VirtualScreen& screen) {
  return {screen.left, screen.top, screen.left + screen.width, screen.top + screen.height};
}

bool empty(const ScreenRect& rect) {
  return rect.right <= rect.left || rect.bottom <= rect.top;
}

// Rectangles that do not overlap give an inverted result, which `empty` reports. Test for that
// before passing the result to `clamp`.
ScreenRect intersect(const ScreenRect& a, const ScreenRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

}  // namespace

// Shared so that thread-exit actions can refer to it weakly. `mutex` guards the mutable members;
// `find`, `clamped`, `enqueue_mouse` and `advance` expect the caller to hold it, while `add` and
// `thread_ended` take it themselves.
struct SimInput::State {
  State(Clock& c, Faults& f, DisplayModel& d) : clock(c), faults(f), displays(d) {}

  Clock& clock;
  Faults& faults;
  DisplayModel& displays;
  std::mutex mutex;
  std::condition_variable changed;
  ScreenPoint cursor;
  std::optional<ScreenRect> clip;
  std::vector<Hook> hooks;  // install order
  HookHandle next_hook = 0x4C10;
  std::deque<Event> queue;
  std::map<std::uint32_t, std::int16_t> keys;
  std::optional<RawRegistration> raw;
  // Ordered by handle, and handles only grow, so the first entry is the oldest record.
  std::map<RawInputHandle, std::pair<RawMouseRecord, std::uint32_t>> raw_records;
  RawInputHandle next_raw = 0x7A00;
  // The time of the raw record each thread read last, which `message_time` reports back to that
  // thread.
  std::map<std::thread::id, std::int32_t> message_times;
  std::uint64_t random_state = 0x5EED0F2A17C3B9D1ull;
  HookWaker waker;
  RawInputPoster poster;
  std::u16string input_desktop = k_sim_default_desktop;
  std::map<DesktopHandle, std::u16string> opened_desktops;  // input desktops, by handle
  DesktopHandle next_desktop = 0xD10;

  std::uint64_t ticks() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count());
  }
  // Keeps the low 32 bits of the millisecond count, so a stamp wraps to 0 after about 49.7 days,
  // as Windows tick counts do.
  std::uint32_t stamp(std::optional<std::uint32_t> time) {
    return time.value_or(static_cast<std::uint32_t>(ticks()));
  }

  // Binds the hook to the calling thread, which is the one that has to pump for it. No `advance`
  // is needed: a new hook joins only the chains of events that have not begun, so it cannot free
  // the head.
  HookHandle add(Hook hook) {
    std::lock_guard<std::mutex> held(mutex);
    hook.handle = next_hook += 4;
    hook.thread = std::this_thread::get_id();
    hooks.push_back(std::move(hook));
    return hooks.back().handle;
  }

  // Drops the hooks of `thread` and moves the queue on without them.
  void thread_ended(std::thread::id thread) {
    std::unique_lock<std::mutex> lock(mutex);
    std::erase_if(hooks, [&](const Hook& hook) { return hook.thread == thread; });
    // The head may have been waiting for one of the erased hooks, and the ended thread can no
    // longer pump it on.
    const auto wake = advance();
    // Copied under the lock because `set_hook_waker` may replace it, and called after the unlock
    // because the waker may lead back into this input.
    const HookWaker waker_now = waker;
    lock.unlock();
    if (wake && waker_now) waker_now(*wake);
  }

  const Hook* find(HookHandle handle) const {
    for (const Hook& hook : hooks)
      if (hook.handle == handle) return &hook;
    return nullptr;
  }

  // Where Windows lets the cursor rest: inside the clip and the screens' bounding rectangle, and
  // on a monitor. A move to a point between the monitors stops at the edge of the monitor the
  // cursor moves from; a point set outright, or a move from no monitor, goes onto the monitor
  // nearest to it.
  ScreenPoint clamped(ScreenPoint point, bool moved = true) {
    const auto geometry = displays.desktop_geometry();
    const ScreenRect& screen = geometry->bounds;
    std::optional<ScreenRect> held;
    if (clip) {
      held = empty(screen) || empty(intersect(*clip, screen)) ? *clip : intersect(*clip, screen);
    } else if (!empty(screen)) {
      held = screen;
    }
    if (held && !empty(*held)) point = clamp(*held, point);
    const auto on = [](const ScreenRect& r, ScreenPoint p) {
      return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
    };
    const std::vector<ScreenRect>& monitors = geometry->monitors;
    if (monitors.empty() || std::any_of(monitors.begin(), monitors.end(),
                                        [&](const ScreenRect& m) { return on(m, point); })) {
      return point;
    }
    // Example: monitors (0, 0, 1920, 1080) and (1920, 0, 3200, 720), target (2500, 900), which
    // lies on neither. Moved from (1000, 900), the cursor stops at (1919, 900) on the first
    // monitor. Set outright, it goes to (2500, 719), because 181 pixels up to the second monitor
    // is nearer than 581 pixels left to the first.
    const ScreenRect* home = nullptr;
    for (const ScreenRect& monitor : monitors) {
      if (moved && on(monitor, cursor)) {
        home = &monitor;
        break;
      }
    }
    if (home == nullptr) {
      std::int64_t best = 0;
      for (const ScreenRect& monitor : monitors) {
        const ScreenPoint inside = clamp(monitor, point);
        const std::int64_t dx = std::int64_t{inside.x} - point.x,
                           dy = std::int64_t{inside.y} - point.y;
        // Squared distances are enough for comparing, and a tie keeps the monitor listed first.
        if (home == nullptr || dx * dx + dy * dy < best) {
          home = &monitor;
          best = dx * dx + dy * dy;
        }
      }
    }
    ScreenRect rest = *home;
    // The clip narrows the chosen monitor only where the two overlap; without overlap the monitor
    // decides alone.
    if (held && !empty(intersect(*held, rest))) rest = intersect(*held, rest);
    return clamp(rest, point);
  }
  // Right and bottom are exclusive, so the last pixel is one less. The rectangle must not be
  // empty, since std::clamp requires its low bound not to exceed its high one.
  static ScreenPoint clamp(const ScreenRect& r, ScreenPoint p) {
    return {std::clamp(p.x, r.left, r.right - 1), std::clamp(p.y, r.top, r.bottom - 1)};
  }

  void enqueue_mouse(MouseHookEvent event, bool moves_cursor,
                     Event::Place place = Event::Place::Given, ScreenPoint delta = {}) {
    Event queued;
    queued.mouse = event;
    queued.moves_cursor = moves_cursor;
    queued.place = place;
    queued.delta = delta;
    queue.push_back(std::move(queued));
  }

  // Moves the head of the queue on as far as it goes without a hook call; the thread that must
  // pump next, if any.
  std::optional<std::thread::id> advance() {
    while (!queue.empty()) {
      Event& event = queue.front();
      // The thread running the hook has released the mutex but still owns the head. Its `pump`
      // carries the queue on afterwards, so nobody needs waking.
      if (event.running) return std::nullopt;
      if (!event.started) {
        for (auto hook = hooks.rbegin(); hook != hooks.rend(); ++hook)
          if ((hook->mouse != nullptr) == event.is_mouse) event.chain.push_back(hook->handle);
        event.started = true;
        // Earlier events have left the queue by now, so `cursor` includes their moves: a click
        // queued behind a move gets the point where that move ended.
        if (event.place == Event::Place::Cursor) event.mouse.point = cursor;
        if (event.place == Event::Place::Relative)
          event.mouse.point = {cursor.x + event.delta.x, cursor.y + event.delta.y};
      }
      while (event.next < event.chain.size() && find(event.chain[event.next]) == nullptr)
        ++event.next;
      if (event.next < event.chain.size()) return find(event.chain[event.next])->thread;
      // Reached only when no hook swallowed the event. Hooks are shown the unclamped target; the
      // cursor gets the clamped one.
      if (event.is_mouse && event.moves_cursor) cursor = clamped(event.mouse.point);
      queue.pop_front();
      // Lets `settle` look again whether the queue is empty.
      changed.notify_all();
    }
    return std::nullopt;
  }
};

SimInput::SimInput(Machine& machine)
    : state_(std::make_shared<State>(machine.time().clock(), machine.faults(),
                                     attach_displays(machine))) {}

SimInput::~SimInput() = default;

namespace {

// Registers one exit action per thread and input, however many hooks the thread installs. Must run
// on the installing thread, since both the thread-local list and the captured id are that
// thread's.
void clean_up_at_thread_exit(const std::shared_ptr<SimInput::State>& state) {
  auto& exit = this_thread_exit;
  std::erase_if(exit.machines, [](const auto& known) { return known.expired(); });
  // Two pointers share an owner when neither orders before the other; this compares a
  // `weak_ptr<void>` with the state without locking it.
  for (const auto& known : exit.machines)
    if (!known.owner_before(state) && !state.owner_before(known)) return;
  exit.machines.push_back(state);
  // Holds the state weakly because the thread may outlive the input, in which case the action does
  // nothing.
  exit.actions.push_back(
      [weak = std::weak_ptr<SimInput::State>(state), thread = std::this_thread::get_id()] {
        if (auto alive = weak.lock()) alive->thread_ended(thread);
      });
}

}  // namespace

// An injected fault is reported before the procedure is checked, and nothing is registered on
// either failure. The hook belongs to the calling thread, which must pump for it to be called.
Result<HookHandle, Win32Error> SimInput::install_mouse_hook(MouseHookProcedure procedure,
                                                            InputModule /*module*/) {
  if (auto code = state_->faults.check(k_input_install_mouse_hook)) return fail(*code);
  if (!procedure) return fail(k_error_invalid_parameter);
  Hook hook;
  hook.mouse = std::make_shared<MouseHookProcedure>(std::move(procedure));
  clean_up_at_thread_exit(state_);
  return state_->add(std::move(hook));
}

Result<HookHandle, Win32Error> SimInput::install_keyboard_hook(KeyboardHookProcedure procedure,
                                                               InputModule /*module*/) {
  if (auto code = state_->faults.check(k_input_install_keyboard_hook)) return fail(*code);
  if (!procedure) return fail(k_error_invalid_parameter);
  Hook hook;
  hook.keyboard = std::make_shared<KeyboardHookProcedure>(std::move(procedure));
  clean_up_at_thread_exit(state_);
  return state_->add(std::move(hook));
}

namespace {

// Runs `body` under the state's lock, then wakes the thread the queue now waits for.
template <class Body>
auto locked_then_wake(SimInput::State& s, Body body) {
  // `body` runs with the mutex held and must not call a method that locks it again, since
  // std::mutex is not recursive.
  std::unique_lock<std::mutex> lock(s.mutex);
  // A void result cannot be kept in a variable across the unlock, hence the two branches.
  if constexpr (std::is_void_v<decltype(body())>) {
    body();
    const auto wake = s.advance();
    const HookWaker waker = s.waker;
    lock.unlock();
    if (wake && waker) waker(*wake);
  } else {
    auto result = body();
    const auto wake = s.advance();
    const HookWaker waker = s.waker;
    lock.unlock();
    if (wake && waker) waker(*wake);
    return result;
  }
}

}  // namespace

// Events already begun keep the handle in their chains and skip it later; if the head was waiting
// for this hook, it moves on at once. A call of the hook already running is left to finish.
Status<Win32Error> SimInput::remove_hook(HookHandle hook) {
  if (auto code = state_->faults.check(k_input_remove_hook)) return fail(*code);
  return locked_then_wake(*state_, [&]() -> Status<Win32Error> {
    auto& hooks = state_->hooks;
    auto found =
        std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == hook; });
    if (found == hooks.end()) return fail(k_error_invalid_hook_handle);
    hooks.erase(found);
    return {};
  });
}

// Success means the input was queued: with hooks installed, the cursor may still be at its old
// place on return.
Status<Win32Error> SimInput::send_mouse_input(const MouseInput& input) {
  if (auto code = state_->faults.check(k_input_send_mouse_input)) return fail(*code);
  inject_foreign(input);
  return {};
}

void SimInput::inject_foreign(const MouseInput& input) {
  // Read before the state's mutex is taken, so the display model is not asked while the lock is
  // held here.
  const VirtualScreen screen = virtual_screen();
  locked_then_wake(*state_, [&] {
    State& s = *state_;
    MouseHookEvent event;
    event.injected = true;
    event.extra_information = input.extra_information;
    event.time = s.stamp(std::nullopt);
    // One input can become several events: a move with a left press queues the move first and then
    // the press, both with the same time stamp.
    if (input.flags & k_mouseeventf_move) {
      event.message = k_wm_mouse_move;
      if (input.flags & k_mouseeventf_absolute) {
        const bool desk = (input.flags & k_mouseeventf_virtualdesk) != 0;
        const VirtualScreen area = desk ? screen : VirtualScreen{0, 0, screen.width, screen.height};
        event.point = {absolute_to_pixel(input.dx, area.left, area.width),
                       absolute_to_pixel(input.dy, area.top, area.height)};
        s.enqueue_mouse(event, true);
      } else {
        s.enqueue_mouse(event, true, Event::Place::Relative, {input.dx, input.dy});
      }
    }
    // Buttons and wheels come after the move, at the cursor as it then stands.
    for (std::uint32_t flag = k_mouseeventf_leftdown; flag <= k_mouseeventf_hwheel; flag <<= 1) {
      if (!(input.flags & flag) || button_message(flag) == 0) continue;
      event.message = button_message(flag);
      const bool wheel = flag == k_mouseeventf_wheel || flag == k_mouseeventf_hwheel;
      const bool extra = flag == k_mouseeventf_xdown || flag == k_mouseeventf_xup;
      // Wheel distance and X button number travel in the high word, as in Windows hook data: a
      // wheel step of 120 becomes 0x00780000. Other buttons carry 0.
      event.mouse_data = wheel || extra ? input.mouse_data << 16 : 0;
      s.enqueue_mouse(event, false, Event::Place::Cursor);
    }
  });
}

VirtualScreen SimInput::virtual_screen() {
  return state_->displays.virtual_screen();
}

Result<ScreenPoint, Win32Error> SimInput::cursor_position() {
  if (auto code = state_->faults.check(k_input_cursor_position)) return fail(*code);
  return cursor();
}

// Takes effect at once, ahead of queued events, and no hook sees it.
Status<Win32Error> SimInput::set_cursor_position(ScreenPoint point) {
  if (auto code = state_->faults.check(k_input_set_cursor_position)) return fail(*code);
  set_cursor(point);
  return {};
}

Result<ScreenRect, Win32Error> SimInput::clip_cursor_rect() {
  if (auto code = state_->faults.check(k_input_clip_cursor_rect)) return fail(*code);
  const ScreenRect screen = screen_rect(virtual_screen());
  std::lock_guard<std::mutex> held(state_->mutex);
  // Without a clip the whole virtual screen is reported, so callers always get a rectangle.
  return state_->clip.value_or(screen);
}

Status<Win32Error> SimInput::clip_cursor(std::optional<ScreenRect> rect) {
  if (auto code = state_->faults.check(k_input_clip_cursor)) return fail(*code);
  clip_by_other_program(rect);
  return {};
}

// No rectangle releases the clip. The change skips the queue, so events still waiting are clamped
// by the new clip when they finish.
void SimInput::clip_by_other_program(std::optional<ScreenRect> rect) {
  const ScreenRect screen = screen_rect(virtual_screen());
  std::lock_guard<std::mutex> held(state_->mutex);
  // Windows keeps the part of the clip on the screen and moves the cursor into it.
  if (rect && !empty(screen) && !empty(intersect(*rect, screen))) rect = intersect(*rect, screen);
  state_->clip = rect;
  state_->cursor = state_->clamped(state_->cursor);
}

// Holds one registration at a time: a new one replaces the last. Removal must come with window 0,
// and an input sink needs a real window; either mismatch leaves the registration as it was.
Status<Win32Error> SimInput::register_raw_mouse(InputWindow window, std::uint32_t flags) {
  if (auto code = state_->faults.check(k_input_register_raw_mouse)) return fail(*code);
  std::lock_guard<std::mutex> held(state_->mutex);
  if (flags & k_ridev_remove) {
    if (window != 0) return fail(k_error_invalid_parameter);
    state_->raw.reset();
    return {};
  }
  if ((flags & k_ridev_inputsink) && window == 0) return fail(k_error_invalid_parameter);
  state_->raw = RawRegistration{window, flags};
  return {};
}

// Failures show in the returned `bytes`, not as an error code: an injected error, an unknown
// handle or a forgotten record all give a default-built read. A record stays after reading, so it
// can be read again until newer ones push it out.
RawMouseRead SimInput::read_raw_mouse(RawInputHandle handle) {
  const FaultAction action = state_->faults.next(k_input_read_raw_mouse);
  RawMouseRead read;
  if (action.error) return read;
  // A short read sets only the byte count, capped at the full buffer size; the other fields keep
  // their defaults.
  if (action.short_write) {
    read.bytes = static_cast<std::uint32_t>(
        std::min<std::size_t>(*action.short_write, k_raw_input_buffer_size));
    return read;
  }
  std::lock_guard<std::mutex> held(state_->mutex);
  auto found = state_->raw_records.find(handle);
  if (found == state_->raw_records.end()) return read;
  const auto& [record, time] = found->second;
  // From now on `message_time` on this thread gives the time of this record instead of the current
  // tick.
  state_->message_times[std::this_thread::get_id()] = static_cast<std::int32_t>(time);
  read.bytes = k_raw_input_buffer_size;
  read.type = k_rim_type_mouse;
  read.absolute = record.absolute;
  read.dx = record.dx;
  read.dy = record.dy;
  read.button_flags = record.button_flags;
  return read;
}

// Reports only what `set_key_state` stored; events queued by `key` do not change it. A key never
// set reads as 0.
std::int16_t SimInput::async_key_state(std::uint32_t virtual_key) {
  std::lock_guard<std::mutex> held(state_->mutex);
  auto found = state_->keys.find(virtual_key);
  return found == state_->keys.end() ? 0 : found->second;
}

namespace {
// Opened desktops get handles from 0xD14 upwards in steps of 4, so this one never collides with
// them.
constexpr DesktopHandle k_thread_desktop = 0xD00;
}

Result<DesktopHandle, Win32Error> SimInput::thread_desktop() {
  if (auto code = state_->faults.check(k_input_thread_desktop)) return fail(*code);
  return k_thread_desktop;
}

// The name is stored at opening: a later `switch_input_desktop` affects new handles only, and
// callers must open again to notice the switch.
Result<DesktopHandle, Win32Error> SimInput::open_input_desktop(std::uint32_t) {
  if (auto code = state_->faults.check(k_input_open_input_desktop)) return fail(*code);
  std::lock_guard<std::mutex> held(state_->mutex);
  const DesktopHandle desktop = state_->next_desktop += 4;
  state_->opened_desktops[desktop] = state_->input_desktop;
  return desktop;
}

Status<Win32Error> SimInput::desktop_name(DesktopHandle desktop, std::span<char16_t> buffer) {
  if (auto code = state_->faults.check(k_input_desktop_name)) return fail(*code);
  std::u16string name;
  {
    std::lock_guard<std::mutex> held(state_->mutex);
    if (desktop == k_thread_desktop) {
      name = k_sim_default_desktop;
    } else if (auto found = state_->opened_desktops.find(desktop);
               found != state_->opened_desktops.end()) {
      name = found->second;
    } else {
      return fail(k_error_invalid_handle);
    }
  }
  // Copies as much as fits and adds a terminator only if room is left after the name.
  const std::size_t count = std::min(name.size(), buffer.size());
  std::copy_n(name.begin(), count, buffer.begin());
  if (count < buffer.size()) buffer[count] = u'\0';
  return {};
}

Status<Win32Error> SimInput::close_desktop(DesktopHandle desktop) {
  if (auto code = state_->faults.check(k_input_close_desktop)) return fail(*code);
  std::lock_guard<std::mutex> held(state_->mutex);
  // The thread's own desktop is not in this map, so closing it fails like closing an unknown
  // handle or the same handle twice.
  if (state_->opened_desktops.erase(desktop) == 0) return fail(k_error_invalid_handle);
  return {};
}

void SimInput::switch_input_desktop(std::u16string name) {
  std::lock_guard<std::mutex> held(state_->mutex);
  state_->input_desktop = std::move(name);
}

std::size_t SimInput::open_desktops() {
  std::lock_guard<std::mutex> held(state_->mutex);
  return state_->opened_desktops.size();
}

Result<std::array<std::uint8_t, 8>, NtStatus> SimInput::random_bytes() {
  if (auto code = state_->faults.check(k_input_random_bytes)) return fail(NtStatus{*code});
  std::lock_guard<std::mutex> held(state_->mutex);
  // splitmix64: every draw differs, and a machine's draws are the same in every run.
  std::uint64_t z = state_->random_state += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  std::array<std::uint8_t, 8> bytes{};
  // Lowest byte first by shifting, so the order does not depend on the host: 0x0102030405060708
  // gives 08, 07 and so on to 01.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(z >> (8 * i));
  return bytes;
}

std::uint64_t SimInput::tick_count() {
  return state_->ticks();
}

// A thread that has read no raw record gets the current tick. The signed result turns negative
// past 2^31 ms: tick 3,000,000,000 reads as -1,294,967,296.
std::int32_t SimInput::message_time() {
  std::lock_guard<std::mutex> held(state_->mutex);
  auto found = state_->message_times.find(std::this_thread::get_id());
  if (found != state_->message_times.end()) return found->second;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(state_->ticks()));
}

// Runs the hook calls that are due on the calling thread, until the queue is empty or its head
// waits for another thread. Returns whether a hook ran.
bool SimInput::pump() {
  State& s = *state_;
  const auto self = std::this_thread::get_id();
  bool ran = false;
  std::unique_lock<std::mutex> lock(s.mutex);
  std::optional<std::thread::id> wake;
  for (;;) {
    wake = s.advance();
    if (!wake || *wake != self || s.queue.front().running) break;
    Event& event = s.queue.front();
    const Hook* hook = s.find(event.chain[event.next]);
    // Set before unlocking so that other threads leave the head alone. A procedure that pumps
    // again from inside its call gets false at once instead of recursing.
    event.running = true;
    HookAnswer answer = HookAnswer::Pass;
    if (event.is_mouse) {
      // Procedure and record are copied before the unlock, because the hook may be erased while
      // its call runs.
      const auto procedure = hook->mouse;
      const MouseHookEvent record = event.mouse;
      lock.unlock();
      answer = (*procedure)(record);
    } else {
      const auto procedure = hook->keyboard;
      const KeyboardHookEvent record = event.keyboard;
      lock.unlock();
      answer = (*procedure)(record);
    }
    lock.lock();
    ran = true;
    // The head stays put while it runs: nothing else pops a running event.
    Event& done = s.queue.front();
    done.running = false;
    ++done.next;
    // Swallowing ends the event here: the remaining hooks are not called and the cursor does not
    // move.
    if (answer == HookAnswer::Swallow) {
      s.queue.pop_front();
      s.changed.notify_all();
    }
  }
  const HookWaker waker = s.waker;
  lock.unlock();
  // The next hook may belong to another thread, which would not learn of it otherwise.
  if (wake && *wake != self && waker) waker(*wake);
  return ran;
}

// Only looks and changes nothing. An unstarted head needs no handling, because the methods that
// change the queue run `advance` before they unlock.
bool SimInput::hook_call_pending() {
  std::lock_guard<std::mutex> held(state_->mutex);
  const auto& queue = state_->queue;
  if (queue.empty() || queue.front().running || !queue.front().started) return false;
  const Event& head = queue.front();
  if (head.next >= head.chain.size()) return false;
  const Hook* hook = state_->find(head.chain[head.next]);
  return hook != nullptr && hook->thread == std::this_thread::get_id();
}

void SimInput::set_hook_waker(HookWaker waker) {
  std::lock_guard<std::mutex> held(state_->mutex);
  state_->waker = std::move(waker);
}

void SimInput::set_raw_input_poster(RawInputPoster poster) {
  std::lock_guard<std::mutex> held(state_->mutex);
  state_->poster = std::move(poster);
}

void SimInput::mouse(const PhysicalMouse& physical) {
  std::optional<std::pair<InputWindow, RawInputHandle>> post;
  RawInputPoster poster;
  locked_then_wake(*state_, [&] {
    State& s = *state_;
    MouseHookEvent event;
    event.message = physical.message;
    event.point = physical.point;
    event.mouse_data = physical.mouse_data;
    event.time = s.stamp(physical.time);
    const bool move = physical.message == k_wm_mouse_move;
    // Only a move uses the given point; buttons and wheels happen where the cursor is when their
    // turn comes.
    s.enqueue_mouse(event, move, move ? Event::Place::Given : Event::Place::Cursor);
    // Raw input comes from the device, before and whatever the hooks decide.
    if (physical.raw && s.raw && s.raw->window != 0) {
      const RawInputHandle handle = s.next_raw += 8;
      s.raw_records[handle] = {*physical.raw, event.time};
      // Drops the oldest record once there are 1025, so a reader that falls far behind finds its
      // handle unknown.
      if (s.raw_records.size() > k_raw_records_kept) s.raw_records.erase(s.raw_records.begin());
      post = {s.raw->window, handle};
      poster = s.poster;
    }
  });
  // Posted after the mutex is released, since the poster enters the window manager. The record is
  // stored by then, so the receiver can read it straight away.
  if (post && poster) poster(post->first, post->second);
}

// Passes through the keyboard hooks only; it neither moves the cursor nor updates the state that
// `async_key_state` reads.
void SimInput::key(const PhysicalKey& physical) {
  locked_then_wake(*state_, [&] {
    Event event;
    event.is_mouse = false;
    event.keyboard = {0, physical.message, physical.virtual_key, state_->stamp(physical.time)};
    state_->queue.push_back(std::move(event));
  });
}

// Passes false for `moved`, so a point between monitors goes to the nearest monitor, not to the
// edge of the current one.
void SimInput::set_cursor(ScreenPoint point) {
  std::lock_guard<std::mutex> held(state_->mutex);
  state_->cursor = state_->clamped(point, false);
}

void SimInput::set_key_state(std::uint32_t virtual_key, std::int16_t key_state) {
  std::lock_guard<std::mutex> held(state_->mutex);
  state_->keys[virtual_key] = key_state;
}

// Waits in real time, not on the machine's clock, and returns whether the queue emptied. It runs
// no hooks: if the head needs the calling thread, that thread has to pump first or the wait times
// out.
bool SimInput::settle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->queue.empty(); });
}

ScreenPoint SimInput::cursor() {
  std::lock_guard<std::mutex> held(state_->mutex);
  return state_->cursor;
}

std::optional<ScreenRect> SimInput::clip() {
  std::lock_guard<std::mutex> held(state_->mutex);
  return state_->clip;
}

std::size_t SimInput::hooks_installed() {
  std::lock_guard<std::mutex> held(state_->mutex);
  return state_->hooks.size();
}

std::optional<SimInput::RawRegistration> SimInput::raw_registration() {
  std::lock_guard<std::mutex> held(state_->mutex);
  return state_->raw;
}

// Connects input and window manager both ways: the queue wakes a thread through the window
// manager, and that thread's next peek or wait runs its due hooks.
SimInput& attach_input(Machine& machine) {
  auto& input = machine.extension<SimInput>();
  machine.attach_family<Input>(&Platform::input, &input);
  // Hooks run where their threads pump: at the window manager's peeks and waits.
  SimWindowManager& windows = attach_window_manager(machine);
  // The third function tells whether events are still queued: `settle` with a zero limit checks
  // the queue without waiting.
  windows.set_pump_work({[&input] { return input.hook_call_pending(); }, [&input] { input.pump(); },
                         [&input] { return !input.settle(std::chrono::milliseconds::zero()); }});
  input.set_hook_waker([&windows](std::thread::id thread) { windows.wake_thread(thread); });
  // The result is dropped on purpose of the cast: if the post fails, the raw record stays stored
  // but no message announces it.
  input.set_raw_input_poster([&windows](InputWindow window, RawInputHandle handle) {
    (void)windows.post_message(window, k_wm_input, 0, handle);
  });
  return input;
}

}  // namespace zavo::platform::sim
