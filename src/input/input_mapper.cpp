/*
 * Lets mirror windows take over the mouse: while one holds the capture, device motion drives a
 * virtual cursor, and moves, buttons and wheel are re-issued through SendInput at the mapped place
 * in the source area. Raw input updates the per-thread state, and the mouse hook flushes it,
 * swallows the physical event and injects its replacement. Threads share boundary_, where a mutex
 * guards the clip, the mirrors and the allowed monitors, while atomics hold the capture owner, the
 * cursor jump mark and the pending edge entry. A thread changes another's capture by posting to
 * its window, because the state is thread-local. Hooks must be installed before messages have an
 * effect, and teardown_input must run on the installing thread.
 */
#include "input/input_mapper.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "base/fatal.h"
#include "base/result.h"
#include "base/saturating.h"
#include "base/text.h"
#include "display/enumerate.h"
#include "platform/environment.h"
#include "platform/window_manager.h"

namespace zavo::input {
namespace {

using platform::HookAnswer;
using platform::InputWindow;

// The owner tells this mapper's state from a slot that another mapper filled on the same thread;
// current_state() returns null on a mismatch.
struct Slot {
  const InputMapper* owner = nullptr;
  ThreadInputState state;
};
// The renderer thread's state; only its own thread touches it.
thread_local std::optional<Slot> t_slot;
// How many clip applications failed on this thread; a teardown compares it across its steps.
thread_local std::uint64_t t_clip_failures = 0;

// Injected events are absolute over the whole virtual desktop, so inject() must normalise against
// the virtual screen and not the primary monitor.
constexpr std::uint32_t k_injected_base =
    platform::k_mouseeventf_absolute | platform::k_mouseeventf_virtualdesk;
// How long after a cursor jump stale() still compares event times with it.
constexpr std::int64_t k_stale_window_ms = 1000;

// The subtraction is done in 64 bits, since two valid edges can lie further apart than an int32
// holds: -2000000000 to 2000000000 gives 4000000000, which saturates to 2147483647.
std::int32_t saturated_extent(std::int32_t low, std::int32_t high) {
  return saturate_cast<std::int32_t>(std::int64_t{high} - low);
}

// Rejects empty and inverted rectangles. It has to run before transform_rect, whose unsigned cast
// would turn a negative extent into a huge one.
Status<std::string> check_extent(const Rect& rect) {
  if (rect.right <= rect.left)
    return fail("invalid rectangle extent " + to_decimal(rect.left) + ".." +
                to_decimal(rect.right));
  if (rect.bottom <= rect.top)
    return fail("invalid rectangle extent " + to_decimal(rect.top) + ".." +
                to_decimal(rect.bottom));
  return {};
}

// Expects a rectangle that passed check_extent, or one built from such extents.
virtual_display::TransformRect transform_rect(const Rect& rect) {
  return {rect.left, rect.top, static_cast<std::uint32_t>(saturated_extent(rect.left, rect.right)),
          static_cast<std::uint32_t>(saturated_extent(rect.top, rect.bottom))};
}

// The cursor's range on a target: at least one pixel each way.
std::int32_t cursor_extent(std::int32_t low, std::int32_t high) {
  const std::int32_t extent = saturated_extent(low, high);
  // Covers 1, 0 and negative extents alike, so that width - 1 in clamp_to_target never drops below
  // 0 and std::clamp gets its bounds in order.
  return extent < 2 ? 1 : extent;
}

// Works in target-local pixels, with the origin at the target's top left corner: a target 1920
// wide allows x from 0 to 1919.
Point clamp_to_target(const ThreadInputState& state, Point point) {
  const std::int32_t width = cursor_extent(state.target_rect.left, state.target_rect.right);
  const std::int32_t height = cursor_extent(state.target_rect.top, state.target_rect.bottom);
  return {std::clamp(point.x, 0, width - 1), std::clamp(point.y, 0, height - 1)};
}

// A button or wheel re-issued on the virtual display.
struct ButtonEvent {
  std::uint32_t flags = 0;
  // The wheel delta or the X button number; zero for the other buttons.
  std::uint32_t data = 0;
  // The button's place in the held-buttons mask. Zero for the wheel, which is never held, so the
  // hook leaves the mask alone.
  std::uint8_t bit = 0;
  bool press = false;
};

// Translates a hook message into the flags and data SendInput needs. Moves and unknown messages
// give nullopt, which the hook reads as "not a button or wheel".
std::optional<ButtonEvent> button_event(const platform::MouseHookEvent& event) {
  // Windows puts the wheel delta or the X button number in the high word of mouse_data.
  const std::uint16_t high = static_cast<std::uint16_t>(event.mouse_data >> 16);
  const std::uint8_t x_bit = high == 1 ? k_button_x1 : high == 2 ? k_button_x2 : 0;
  // The delta is signed, so it is widened through int16: a high word of 0xFF88 is -120 and becomes
  // 0xFFFFFF88. A plain widening would give 65416, a large turn the other way.
  const auto wheel =
      static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(high)));
  switch (event.message) {
    case platform::k_wm_lbutton_down:
      return ButtonEvent{platform::k_mouseeventf_leftdown, 0, k_button_left, true};
    case platform::k_wm_lbutton_up:
      return ButtonEvent{platform::k_mouseeventf_leftup, 0, k_button_left, false};
    case platform::k_wm_rbutton_down:
      return ButtonEvent{platform::k_mouseeventf_rightdown, 0, k_button_right, true};
    case platform::k_wm_rbutton_up:
      return ButtonEvent{platform::k_mouseeventf_rightup, 0, k_button_right, false};
    case platform::k_wm_mbutton_down:
      return ButtonEvent{platform::k_mouseeventf_middledown, 0, k_button_middle, true};
    case platform::k_wm_mbutton_up:
      return ButtonEvent{platform::k_mouseeventf_middleup, 0, k_button_middle, false};
    case platform::k_wm_xbutton_down:
      return ButtonEvent{platform::k_mouseeventf_xdown, high, x_bit, true};
    case platform::k_wm_xbutton_up:
      return ButtonEvent{platform::k_mouseeventf_xup, high, x_bit, false};
    case platform::k_wm_mouse_wheel:
      return ButtonEvent{platform::k_mouseeventf_wheel, wheel, 0, false};
    case platform::k_wm_mouse_hwheel:
      return ButtonEvent{platform::k_mouseeventf_hwheel, wheel, 0, false};
    default:
      return std::nullopt;
  }
}

// Gives the warning to print for a release. Taken, and any value outside the enumeration, gives
// null and so stays silent: one mirror taking over from another is normal.
const char* release_text(ReleaseReason reason) {
  switch (reason) {
    case ReleaseReason::Rejected:
      return "input capture released because SendInput was rejected (possibly UIPI)";
    case ReleaseReason::Foreign:
      return "input capture released after foreign injected mouse input";
    case ReleaseReason::Absolute:
      return "absolute mouse/touch/pen input is not supported during capture";
    case ReleaseReason::Taken:
      break;
  }
  return nullptr;
}

}  // namespace

// Scales a desktop pixel to the 0..65535 range of absolute SendInput coordinates. With origin 0
// and extent 1920, pixel 960 gives 960 * 65535 / 1919 = 32784, and pixel 1919 gives 65535. Points
// outside the extent are clamped to its ends.
std::int32_t normalised_coordinate(std::int32_t value, std::int32_t origin, std::int32_t extent) {
  // Dividing by extent - 1 puts the last pixel exactly on 65535; the floor of 1 avoids a division
  // by zero.
  const std::int64_t divisor = extent < 2 ? 1 : static_cast<std::int64_t>(extent) - 1;
  // Subtracting as unsigned keeps an overflow defined, where a signed subtraction would not be. A
  // point left of the origin still comes back negative and is clamped to 0.
  const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) -
                                                static_cast<std::uint32_t>(origin));
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(static_cast<std::int64_t>(offset) * 65535 / divisor, 0, 65535));
}

InputMapper::InputMapper(platform::Platform& platform)
    : platform_(platform), input_(*platform.input) {}

InputMapper::~InputMapper() = default;

// Null when this thread has no installation of this mapper. The pointer refers into the thread's
// slot, so it must not be kept past teardown_input or a new installation.
ThreadInputState* InputMapper::current_state() const {
  return t_slot && t_slot->owner == this ? &t_slot->state : nullptr;
}

const ThreadInputState* InputMapper::thread_state() const {
  return current_state();
}

void InputMapper::warn(const std::string& text) {
  platform_.environment->write_stderr("warning: " + text + "\n");
}

// Callers hold boundary_.lock. A failure is not returned but counted, and teardown_input reads the
// count to decide whether to lift the clip altogether.
void InputMapper::apply_clip_or_warn(const char* what) {
  if (auto clipped = clip_cursor_to_target(input_, boundary_.state); !clipped) {
    ++t_clip_failures;
    warn(std::string(what) + clipped.error());
  }
}

// Tries again to lift a clip whose earlier release is still pending. Callers hold boundary_.lock.
void InputMapper::retry_clip_release() {
  if (!boundary_.state.release_pending) return;
  if (auto released = release_cursor_clip(input_, boundary_.state); !released)
    warn("cursor clip release failed: " + released.error());
}

// Maps the target-local cursor to a desktop point in the source area. Code that sets the cursor
// must keep it inside the target, as clamp_to_target does, because a point the transform refuses
// ends the program here.
Point InputMapper::mapped_cursor(const ThreadInputState& state) const {
  auto mapped =
      virtual_display::map_point_through_target(state.to_virtual, {state.cursor.x, state.cursor.y});
  if (!mapped) fatal("captured cursor is clamped inside the target transform");
  return {mapped->x, mapped->y};
}

// Sends one event carrying this installation's tag, by which the mouse hook tells it from foreign
// injected input.
Status<platform::Win32Error> InputMapper::inject(const ThreadInputState& state, Point at,
                                                 std::uint32_t flags, std::uint32_t data) {
  // Read for each event, so a changed desktop layout is picked up without a new installation.
  const auto screen = input_.virtual_screen();
  return input_.send_mouse_input({normalised_coordinate(at.x, screen.left, screen.width),
                                  normalised_coordinate(at.y, screen.top, screen.height), data,
                                  k_injected_base | flags, state.tag});
}

// Checks and builds everything that can fail before changing shared state. The hook callbacks keep
// a pointer to this mapper, so it has to outlive them: teardown_input comes first.
Status<std::string> InputMapper::install_input_hooks(platform::WindowHandle window,
                                                     const InputRect& target,
                                                     const InputRect& source,
                                                     platform::ModuleHandle module) {
  if (auto checked = check_extent(target); !checked) return checked;
  if (auto checked = check_extent(source); !checked) return checked;
  // Starts at 0,0 because the virtual cursor is kept relative to the target. The opposite
  // transform below ends at the target's real place on the desktop.
  const auto local_target = transform_rect({0, 0, saturated_extent(target.left, target.right),
                                            saturated_extent(target.top, target.bottom)});
  auto to_virtual = virtual_display::build_target_transform(local_target, transform_rect(source));
  if (!to_virtual) return fail("input geometry is invalid: " + to_virtual.error());
  auto to_target =
      virtual_display::build_target_transform(transform_rect(source), transform_rect(target));
  if (!to_target) return fail("input geometry is invalid: " + to_target.error());

  auto bytes = input_.random_bytes();
  if (!bytes) {
    return fail("BCryptGenRandom failed: " +
                hex32_lower(static_cast<std::uint32_t>(bytes.error())));
  }
  // Takes the first four bytes with the lowest first: 01 02 03 04 gives 0x04030201.
  std::uint32_t low = 0;
  for (int i = 3; i >= 0; --i) low = (low << 8) | (*bytes)[static_cast<std::size_t>(i)];
  // The high half is the same for every installation and the low half is random. The hook can thus
  // tell "from some mirror" by the high half and "from this mirror" by the whole value.
  const std::uint64_t tag = (static_cast<std::uint64_t>(k_input_code) << 32) | low;

  // The new hooks go in before any earlier pair comes out, so a failure here leaves an earlier
  // installation on this thread in place.
  auto mouse = input_.install_mouse_hook(
      [this](const platform::MouseHookEvent& event) { return input_mouse_hook_proc(event); },
      module);
  if (!mouse)
    return fail("SetWindowsHookExW(mouse) failed: " + platform::win32_error_text(mouse.error()));
  auto keyboard = input_.install_keyboard_hook(
      [this](const platform::KeyboardHookEvent& event) { return input_keyboard_hook_proc(event); },
      module);
  // Without the keyboard hook the installation fails as a whole, so the mouse hook just installed
  // is taken out again.
  if (!keyboard) {
    (void)input_.remove_hook(*mouse);
    return fail("SetWindowsHookExW(keyboard) failed: " +
                platform::win32_error_text(keyboard.error()));
  }

  if (auto* previous = current_state()) {
    // A second installation on this thread replaces the first; its hooks go with it.
    (void)input_.remove_hook(previous->mouse_hook);
    (void)input_.remove_hook(previous->keyboard_hook);
  }
  ThreadInputState fresh;
  fresh.target_rect = target;
  fresh.source_rect = source;
  // The cursor starts in the middle, 960,540 for a 1920 by 1080 target, and so meets the rule
  // mapped_cursor relies on before any capture has begun.
  fresh.cursor = {cursor_extent(target.left, target.right) / 2,
                  cursor_extent(target.top, target.bottom) / 2};
  fresh.tag = tag;
  fresh.window = window;
  fresh.mouse_hook = *mouse;
  fresh.keyboard_hook = *keyboard;
  fresh.to_virtual = *to_virtual;
  fresh.to_target = *to_target;
  t_slot = Slot{this, fresh};

  refresh_allowed_monitors(MirrorEntry{window, target, source});
  return {};
}

// Re-reads the displays and reapplies the cursor clip. With an entry it also adds that mirror, or
// replaces the one for the same window; with nullopt the mirrors stay as they are.
void InputMapper::refresh_allowed_monitors(std::optional<MirrorEntry> entry) {
  std::optional<std::vector<Rect>> rects;
  if (auto displays = display::enumerate_displays(platform_, false); displays) {
    rects.emplace();
    for (const auto& display : *displays) rects->push_back(display.rect());
  }
  // Enumeration is done before the lock is taken, as the hooks only try this lock and would skip
  // their boundary checks for as long as it is held.
  std::lock_guard<std::mutex> held(boundary_.lock);
  auto& state = boundary_.state;
  clear_navigation_layout();
  // A failed enumeration and an empty list both count as "displays unknown", with no rectangles
  // kept.
  state.displays_known = rects && !rects->empty();
  state.display_rects = state.displays_known ? std::move(*rects) : std::vector<Rect>{};
  state.rebuild_allowed();
  if (entry) {
    // Keeps one entry per window, so installing again with new geometry does not leave the old
    // target behind.
    std::erase_if(state.mirrors, [&](const MirrorEntry& m) { return m.window == entry->window; });
    state.mirrors.push_back(*entry);
    state.rebuild_allowed();
  }
  // The overdue release is retried first, then the clip for the new layout is applied.
  retry_clip_release();
  apply_clip_or_warn("cursor boundary refresh failed: ");
}

// Works in two steps: the old rectangles are dropped and the clip is reapplied without them, then
// the displays are read afresh. No thread works from the old layout while the enumeration runs.
// The inner scope must end first, because refresh_allowed_monitors locks the same non-recursive
// mutex.
void InputMapper::handle_display_change() {
  {
    std::lock_guard<std::mutex> held(boundary_.lock);
    auto& state = boundary_.state;
    clear_navigation_layout();
    state.display_rects.clear();
    state.displays_known = false;
    state.rebuild_allowed();
    retry_clip_release();
    apply_clip_or_warn("cursor boundary release failed: ");
  }
  refresh_allowed_monitors(std::nullopt);
  end_screenshot_release();
}

// Undoes an installation on the thread that made it, and succeeds at once if there is none. Shared
// state goes first, then the capture, then the slot and the hooks, because release_capture still
// needs the slot. An error means that the final attempt to lift the clip failed.
Status<std::string> InputMapper::teardown_input() {
  auto* current = current_state();
  if (!current) return {};
  const InputWindow window = current->window;
  const bool released = stop_release();
  const std::uint64_t failures_before = t_clip_failures;
  // The exchange clears a pending edge entry only if it is for this window. It overwrites its
  // expected value on a mismatch, hence the copy.
  InputWindow posted = window;
  boundary_.entry_posted.compare_exchange_strong(posted, 0);
  {
    std::lock_guard<std::mutex> held(boundary_.lock);
    auto& state = boundary_.state;
    clear_navigation_layout();
    std::erase_if(state.mirrors, [&](const MirrorEntry& m) { return m.window == window; });
    state.rebuild_allowed();
    apply_clip_or_warn("cursor boundary release failed: ");
  }
  // Ends the capture and lets go of held buttons, but leaves the cursor where it is.
  release_capture(false);
  if (released) {
    // The cursor is not returned: this window is going.
    std::lock_guard<std::mutex> held(boundary_.lock);
    // Ends the pause that goes with the stopped screenshot release; the test keeps the depth from
    // going below zero.
    if (boundary_.state.pause_depth > 0) --boundary_.state.pause_depth;
    apply_clip_or_warn("screenshot teardown clip cleanup failed: ");
  }
  Status<std::string> outcome;
  if (t_clip_failures != failures_before) {
    // A clip this window's mapper leaves behind could hold the cursor where nothing needs it,
    // away from the displays the user can reach: no clip at all is better.
    std::lock_guard<std::mutex> held(boundary_.lock);
    if (auto lifted = release_cursor_clip(input_, boundary_.state); !lifted)
      outcome = fail("cursor clip release failed: " + lifted.error());
  }
  // Copied because the reset destroys the handles. The slot is emptied before the hooks go, so a
  // hook call arriving in between finds no state to act on.
  const ThreadInputState gone = t_slot->state;
  t_slot.reset();
  (void)input_.remove_hook(gone.mouse_hook);
  (void)input_.remove_hook(gone.keyboard_hook);
  return outcome;
}

// Nullopt tells the caller that the message was not handled, which is also the answer for any
// message on a thread without an installation.
std::optional<std::intptr_t> InputMapper::handle_input_message(std::uint32_t message,
                                                               std::uintptr_t wparam,
                                                               std::intptr_t lparam) {
  if (!current_state()) return std::nullopt;
  switch (message) {
    case platform::k_wm_lbutton_down:
      // Both words are signed and must be sign-extended: an lparam of 0x0032FFF6 is x = -10, y =
      // 50. start_capture clamps such points into the target.
      start_capture(static_cast<std::int16_t>(lparam & 0xFFFF),
                    static_cast<std::int16_t>((lparam >> 16) & 0xFFFF), true);
      return 0;
    case k_wm_edge_entry: {
      // The pending mark is cleared before the capture starts, and whether or not it succeeds, so
      // that a later crossing can post again.
      InputWindow expected = current_state()->window;
      boundary_.entry_posted.compare_exchange_strong(expected, 0);
      start_capture(static_cast<std::int16_t>(lparam & 0xFFFF),
                    static_cast<std::int16_t>((lparam >> 16) & 0xFFFF), false);
      return 0;
    }
    case platform::k_wm_input:
      handle_raw_input(lparam);
      return 0;
    case platform::k_wm_timer:
      if (wparam != k_input_timer_id) return std::nullopt;
      screenshot_timer_tick();
      return 0;
    case k_wm_capture_release: {
      // The poster passes the reason in lparam; zero is a takeover by another mirror.
      const auto reason = static_cast<ReleaseReason>(lparam);
      end_screenshot_release();
      release_capture(true);
      if (const char* text = release_text(reason)) warn(text);
      return 0;
    }
    case platform::k_wm_displaychange:
      handle_display_change();
      return 0;
    default:
      return std::nullopt;
  }
}

// Windows keeps one raw mouse target per process, so registering a window takes the endpoint from
// the one before. Removal needs a window of 0.
Status<std::string> InputMapper::register_raw_mouse(InputWindow window, std::uint32_t flags) {
  if (auto registered = input_.register_raw_mouse(window, flags); !registered)
    return fail("RegisterRawInputDevices(mouse) failed: " +
                platform::win32_error_text(registered.error()));
  return {};
}

// Only the window's own thread can reach its capture state, so hooks and other mirrors ask for a
// release by message. It also keeps the release itself out of the hook call.
void InputMapper::post_capture_release(InputWindow window, ReleaseReason reason) {
  (void)platform_.window_manager->post_message(window, k_wm_capture_release, 0,
                                               static_cast<std::intptr_t>(reason));
}

// Asks the mirror's thread to start a capture at the desktop point. An index out of range or a
// window of 0 is ignored.
void InputMapper::post_edge_entry(const AllowedMonitors& monitors, std::size_t mirror, Point at) {
  if (mirror >= monitors.windows.size() || monitors.windows[mirror] == 0) return;
  const InputWindow window = monitors.windows[mirror];
  InputWindow none = 0;
  // One entry may be pending at a time among all mirrors. A fast push gives many moves over the
  // edge before the first message is handled, and the later ones stop here.
  if (!boundary_.entry_posted.compare_exchange_strong(none, window)) return;
  const Rect& target = monitors.targets[mirror];
  // Clamps to int16 before packing, since a plain cast would wrap a far coordinate to the other
  // side. With the target at 1900,100, the point 1930,85 is 30,-15 and packs to 0xFFF1001E.
  const auto word = [](std::int64_t value) {
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(
        std::clamp<std::int64_t>(value, std::numeric_limits<std::int16_t>::min(),
                                 std::numeric_limits<std::int16_t>::max())));
  };
  const std::uint32_t packed =
      (static_cast<std::uint32_t>(word(std::int64_t{at.y} - target.top)) << 16) |
      word(std::int64_t{at.x} - target.left);
  if (!platform_.window_manager->post_message(window, k_wm_edge_entry, 0,
                                              static_cast<std::intptr_t>(packed))) {
    // Nothing will arrive to clear the mark, and leaving it set would block later entries to every
    // mirror.
    InputWindow posted = window;
    boundary_.entry_posted.compare_exchange_strong(posted, 0);
  }
}

// Returns true only if the capture was released here. On false the caller keeps the capture and
// holds the cursor at the edge, also when another mirror was asked to take over.
bool InputMapper::leave_across_edge(ThreadInputState& state, Point beyond) {
  std::shared_ptr<const AllowedMonitors> allowed;
  {
    std::lock_guard<std::mutex> held(boundary_.lock);
    // The shared pointer is copied so that the layout stays alive after the lock is dropped;
    // release_capture and post_edge_entry must run without it. During a pause it stays null and
    // the cursor stays in the mirror.
    if (boundary_.state.pause_depth == 0) allowed = boundary_.state.allowed;
  }
  if (!allowed) return false;
  const auto mirror = std::find(allowed->windows.begin(), allowed->windows.end(), state.window);
  if (mirror == allowed->windows.end()) return false;
  const auto index = static_cast<std::size_t>(mirror - allowed->windows.begin());
  // Back from target-local to desktop coordinates: a target starting at 1920 and a push to x = -3
  // give 1917.
  const Point pushed{saturating_add(state.target_rect.left, beyond.x),
                     saturating_add(state.target_rect.top, beyond.y)};
  const EdgeExit exit = exit_across_edge(*allowed, index, pushed);
  switch (exit.kind) {
    case EdgeExit::Kind::None:
      return false;
    case EdgeExit::Kind::Physical:
      // Ordinary mouse movement: nothing is printed.
      end_screenshot_release();
      release_capture(true, exit.point);
      return true;
    case EdgeExit::Kind::Mirror:
      // The other mirror takes the capture over and tells this one (reason 0).
      post_edge_entry(*allowed, exit.mirror, exit.point);
      return false;
  }
  return false;
}

// Takes the capture for this thread's window at a target-local point. A click also presses the
// left button there; an edge entry only moves. During a pause the request is dropped without a
// warning.
void InputMapper::start_capture(std::int16_t x, std::int16_t y, bool click) {
  {
    std::lock_guard<std::mutex> held(boundary_.lock);
    if (boundary_.state.pause_depth > 0) return;
  }
  end_screenshot_release();
  auto* current = current_state();
  if (!current) {
    warn("input capture failed: input mapper is not initialized");
    return;
  }
  // Clamped before mapped_cursor, which treats a point outside the target as fatal.
  current->cursor = clamp_to_target(*current, {x, y});
  const Point mapped = mapped_cursor(*current);
  const InputWindow window = current->window;
  const Rect source = current->source_rect;

  std::optional<std::string> failure;
  InputWindow previous = 0;
  {
    std::lock_guard<std::mutex> held(boundary_.lock);
    auto& state = boundary_.state;
    if (state.restoring) {
      failure = "mouse capture is busy restoring the screenshot cursor";
    } else if (boundary_.capture_owner.load() == window) {
      // This window already owns the capture and the raw input endpoint, so only its clip is
      // renewed.
      previous = window;
      state.capture_clip = source;
      if (auto clipped = clip_cursor_to_target(input_, state); clipped)
        ++boundary_.capture_generation;
      else
        failure = clipped.error();
    } else if (auto taken = take_capture(window, source); taken) {
      previous = *taken;
    } else {
      failure = taken.error().error;
      if (taken.error().raw_rollback)
        *failure += "; raw input endpoint rollback failed: " + *taken.error().raw_rollback;
      if (taken.error().clip_rollback) *failure += "; " + *taken.error().clip_rollback;
    }
  }
  if (failure) {
    warn("input capture failed: " + *failure);
    return;
  }
  // Sent after the lock is dropped, and only to another window: a message to itself would end the
  // capture just taken.
  if (previous != 0 && previous != window) post_capture_release(previous, ReleaseReason::Taken);

  // The move goes first because a button press acts where the cursor is.
  auto sent = inject(*current, mapped, platform::k_mouseeventf_move, 0);
  if (sent && click) sent = inject(*current, mapped, platform::k_mouseeventf_leftdown, 0);
  if (!sent) {
    // release_capture would return early here, as active is not yet set, so the ownership is given
    // back directly.
    release_capture_ownership(window);
    warn("input capture failed: SendInput failed: " + platform::win32_error_text(sent.error()) +
         " (the source may run at a higher integrity level)");
    return;
  }
  // Set only once the injection worked; until then the hook does not treat this window as
  // capturing. The recorded button is let go again when the capture ends.
  current->active = true;
  if (click) current->buttons |= k_button_left;
}

// Moves the raw input endpoint, the ownership and the clip to the window, and returns the owner
// before, 0 for none. The caller holds boundary_.lock. On failure it puts back what it changed and
// reports rollback errors beside the first one.
Result<InputWindow, InputMapper::CaptureFailure> InputMapper::take_capture(InputWindow window,
                                                                           const Rect& source) {
  if (auto registered = register_raw_mouse(window, platform::k_ridev_inputsink); !registered)
    return fail(CaptureFailure{registered.error(), std::nullopt, std::nullopt});
  auto& state = boundary_.state;
  // Kept for the rollback, since the clip of the owner before is overwritten below.
  const auto kept = state.capture_clip;
  const InputWindow previous = boundary_.capture_owner.exchange(window);
  state.capture_clip = source;
  auto clipped = clip_cursor_to_target(input_, state);
  if (clipped) {
    ++boundary_.capture_generation;
    return previous;
  }
  // Back to the owner before: its raw input endpoint, its ownership and its clip.
  CaptureFailure failure{clipped.error(), std::nullopt, std::nullopt};
  // With no owner before there is no window to give the endpoint back to, so the registration is
  // removed.
  auto raw = previous != 0 ? register_raw_mouse(previous, platform::k_ridev_inputsink)
                           : register_raw_mouse(0, platform::k_ridev_remove);
  if (!raw) failure.raw_rollback = raw.error();
  InputWindow expected = window;
  boundary_.capture_owner.compare_exchange_strong(expected, previous);
  state.capture_clip = kept;
  if (auto again = clip_cursor_to_target(input_, state); !again)
    failure.clip_rollback = again.error();
  return fail(std::move(failure));
}

// Adds device motion to the virtual cursor without injecting it. The move is only marked as
// pending, so several records before the next flush end up as one injected move.
void InputMapper::handle_raw_input(std::intptr_t handle) {
  const auto read = input_.read_raw_mouse(handle);
  // A short read leaves no usable record. The capture is given up and the cursor handed back, so
  // the user is not held in a mirror that no longer follows the mouse.
  if (read.bytes == platform::k_raw_input_error || read.bytes < platform::k_raw_input_buffer_size) {
    warn("raw mouse input failed: GetRawInputData returned " + to_decimal(read.bytes) + " bytes");
    release_capture(true);
    return;
  }
  if (read.type != platform::k_rim_type_mouse) return;
  const auto time = static_cast<std::uint32_t>(input_.message_time());
  // Motion made before the latest cursor jump would carry the cursor on from a place it has
  // already left.
  if (stale(time)) return;
  // Records without a device are injected input, the mapper's own absolute moves among them:
  // only a device's motion drives the virtual cursor.
  if (!read.from_device) return;
  // With no capture anywhere, plain relative motion can still push a screenshot navigation over a
  // screen edge.
  if (!read.absolute && read.button_flags == 0 && boundary_.capture_owner.load() == 0)
    step_navigation_edge(read, time);
  auto* current = current_state();
  // Active alone is not enough: another mirror may have taken the capture while its release
  // message is still on the way.
  if (!current || !current->active || boundary_.capture_owner.load() != current->window) return;
  if (read.absolute) {
    post_capture_release(current->window, ReleaseReason::Absolute);
    return;
  }
  // In a target 1920 wide, x = 1918 and dx = 5 give 1923, which is held at 1919. The difference
  // between the two is what shows a push past the edge.
  const Point pushed{saturating_add(current->cursor.x, read.dx),
                     saturating_add(current->cursor.y, read.dy)};
  const Point kept = clamp_to_target(*current, pushed);
  // A push past the edge, with no button held on the virtual display (a drag stays), may carry
  // the cursor out of the mirror.
  if (kept != pushed && current->buttons == 0 && leave_across_edge(*current, pushed)) return;
  current->cursor = kept;
  current->pending_move = true;
}

void InputMapper::flush_pending_cursor_move() {
  auto* current = current_state();
  if (!current || !current->active || !current->pending_move ||
      boundary_.capture_owner.load() != current->window)
    return;
  // Cleared before sending, so a rejected move is not tried again while the posted release is on
  // its way.
  current->pending_move = false;
  if (!inject(*current, mapped_cursor(*current), platform::k_mouseeventf_move, 0))
    post_capture_release(current->window, ReleaseReason::Rejected);
}

// Ends this thread's capture and lifts its held buttons. With handoff the physical cursor is
// placed at `to`, or else where the virtual cursor was. True means that the cursor was placed;
// false also covers no active capture and ownership already lost.
bool InputMapper::release_capture(bool handoff, std::optional<Point> to) {
  auto* current = current_state();
  if (!current || !current->active) return false;
  // Taken before the mask is cleared, because the button releases below depend on it.
  const std::uint8_t buttons = current->buttons;
  current->active = false;
  current->buttons = 0;
  current->pending_move = false;
  const Point mapped = mapped_cursor(*current);
  // The same spot on the visible target: a target at 1920,0 and a cursor at 100,50 give 2020,50.
  Point physical{saturating_add(current->target_rect.left, current->cursor.x),
                 saturating_add(current->target_rect.top, current->cursor.y)};
  // A jump to `to` marks the moves made before it stale before the capture lets go: a hook that
  // finds no capture owner then finds the mark too, and a move still on its way from this capture
  // starts no other mirror's edge entry.
  if (handoff && to && boundary_.capture_owner.load() == current->window) raise_jump_tick();
  const bool owned = release_capture_ownership(current->window);

  struct Up {
    std::uint8_t bit;
    std::uint32_t flags;
    std::uint32_t data;
  };
  // The X buttons share one flag and are told apart by data, 1 or 2, the same numbers button_event
  // reads.
  constexpr Up k_ups[] = {{k_button_left, platform::k_mouseeventf_leftup, 0},
                          {k_button_right, platform::k_mouseeventf_rightup, 0},
                          {k_button_middle, platform::k_mouseeventf_middleup, 0},
                          {k_button_x1, platform::k_mouseeventf_xup, 1},
                          {k_button_x2, platform::k_mouseeventf_xup, 2}};
  // Done even if another mirror has taken the ownership; otherwise the button would stay pressed
  // in the source.
  for (const auto& up : k_ups)
    if (buttons & up.bit) (void)inject(*current, mapped, up.flags, up.data);

  // A new owner controls the cursor now, so this mirror must not move it.
  if (!handoff || !owned) return false;
  // Moves still on their way from the virtual display would carry the cursor back.
  if (to) return jump_cursor(*to);
  {
    std::lock_guard<std::mutex> held(boundary_.lock);
    const auto& state = boundary_.state;
    // Moves the point to one the allowed layout accepts. It is left as it is during a pause or
    // without a layout.
    if (state.pause_depth == 0 && state.allowed)
      physical = clamp_to_allowed_monitors(*state.allowed, physical);
  }
  return hand_off_cursor(physical);
}

// Gives up the capture only if the window still owns it, so a late release cannot end another
// mirror's capture. It takes boundary_.lock itself, so callers must not hold it.
bool InputMapper::release_capture_ownership(InputWindow window) {
  std::lock_guard<std::mutex> held(boundary_.lock);
  InputWindow expected = window;
  if (!boundary_.capture_owner.compare_exchange_strong(expected, 0)) return false;
  if (auto removed = register_raw_mouse(0, platform::k_ridev_remove); !removed)
    warn("raw mouse cleanup failed: " + removed.error());
  // Reset before the clip is reapplied, so that the source area no longer counts towards it.
  boundary_.state.capture_clip.reset();
  apply_clip_or_warn("cursor clip restore failed: ");
  return true;
}

bool InputMapper::hand_off_cursor(Point point) {
  if (auto placed = input_.set_cursor_position(point); !placed) {
    warn("cursor handoff failed: " + platform::win32_error_text(placed.error()));
    return false;
  }
  return true;
}

// The count tells the hooks on all threads that a cursor move is the mapper's own and should pass.
// It is a counter because moves of several threads can overlap.
bool InputMapper::move_cursor_guarded(Point point) {
  ++boundary_.own_cursor_moves;
  const bool placed = hand_off_cursor(point);
  --boundary_.own_cursor_moves;
  return placed;
}

void InputMapper::raise_jump_tick() {
  // Stored one higher than the real tick, so that 0 can mean "no jump yet": tick 5000 is stored as
  // 5001.
  const std::uint64_t tick = input_.tick_count() + 1;
  std::uint64_t seen = boundary_.cursor_jump_tick.load();
  // The mark only grows. A failed exchange reloads seen, and the loop ends as soon as another
  // thread has stored an equal or later tick.
  while (seen < tick && !boundary_.cursor_jump_tick.compare_exchange_weak(seen, tick)) {
  }
}

// Marked on both sides of the move: the first mark covers events handled while the cursor is being
// placed, the second those made during the call.
bool InputMapper::jump_cursor(Point point) {
  raise_jump_tick();
  const bool placed = hand_off_cursor(point);
  raise_jump_tick();
  return placed;
}

// Tells whether an event was made at or before the latest jump. With a jump at 5000, times 4990
// and 5000 are stale and 5010 is not.
bool InputMapper::stale(std::uint32_t time) {
  const std::uint64_t jump_tick = boundary_.cursor_jump_tick.load();
  if (jump_tick == 0) return false;
  const std::uint64_t jump = jump_tick - 1;
  const std::uint64_t now = input_.tick_count();
  // Another thread may have raised the mark after an earlier clock reading, so a jump at or ahead
  // of now counts as zero time ago.
  const std::uint64_t since = now > jump ? now - jump : 0;
  if (since > static_cast<std::uint64_t>(k_stale_window_ms)) return false;
  // Event times are 32-bit and wrap, so the signed difference is tested instead of the values.
  // That holds only for times close together, which the window above limits.
  return static_cast<std::int32_t>(time - static_cast<std::uint32_t>(jump)) <= 0;
}

// A screenshot navigation's move: held inside the current screen as shown, or carried over the
// edge it crosses into the neighbouring screen. Buttons held keep it on the current screen.
std::optional<HookAnswer> InputMapper::navigate(const platform::MouseHookEvent& event,
                                                std::uint8_t button_bit, bool press) {
  // A hook must not wait, or mouse input stalls for the whole desktop. If the lock is busy, the
  // event goes on to the ordinary handling.
  std::unique_lock<std::mutex> held(boundary_.lock, std::try_to_lock);
  if (!held.owns_lock()) return std::nullopt;
  auto& state = boundary_.state;
  auto& navigation = state.navigation;
  if (!navigation_in_force(state)) return std::nullopt;
  if (event.message != platform::k_wm_mouse_move) {
    // A wheel event has bit 0 and changes nothing in either branch.
    if (press)
      navigation->buttons |= button_bit;
    else
      navigation->buttons &= static_cast<std::uint8_t>(~button_bit);
    return std::nullopt;
  }
  // Moves made before the latest jump would undo it.
  if (navigation->jump_pending != 0 &&
      static_cast<std::int32_t>(event.time - static_cast<std::uint32_t>(navigation->jump_time)) <=
          0)
    return HookAnswer::Swallow;
  auto position = input_.cursor_position();
  if (!position) return std::nullopt;
  // clamp_into_rect can change the navigation's index, so the old one is kept to notice a change
  // of screen.
  const std::size_t screen = navigation->index;
  const Point moved = clamp_into_rect(*navigation, event.point, *position);
  if (moved != event.point) {
    navigation->jump_pending = 1;
    navigation->jump_time = static_cast<std::int32_t>(event.time);
  }
  if (navigation->index != screen) {
    // The clip has to follow to the new screen before the cursor is moved, or the old clip would
    // hold it back.
    if (auto clipped = clip_cursor_to_target(input_, state); !clipped) {
      abandon_navigation("screenshot screen transition failed: " + clipped.error());
      return std::nullopt;
    }
  }
  // The cursor is moved without the lock, so that hooks on other threads do not find it busy
  // meanwhile.
  held.unlock();
  if (moved == event.point) return std::nullopt;
  if (move_cursor_guarded(moved)) return HookAnswer::Swallow;
  return std::nullopt;
}

// Raw motion that pushes against the edge of the current screen, where the clipped cursor cannot
// move, carries the cursor over into the neighbouring screen.
void InputMapper::step_navigation_edge(const platform::RawMouseRead& read, std::uint32_t time) {
  auto* current = current_state();
  if (!current) return;
  // Raised for the whole step and lowered at its end on every path, which is why hand_off_cursor
  // is called directly and not through move_cursor_guarded.
  ++boundary_.own_cursor_moves;
  std::unique_lock<std::mutex> held(boundary_.lock);
  auto& state = boundary_.state;
  auto& navigation = state.navigation;
  // Only the mirror whose window receives the screenshot's raw input acts, and only on motion made
  // after the last jump.
  const bool in_force =
      state.screenshot_raw_endpoint == current->window && navigation_in_force(state) &&
      (navigation->jump_pending == 0 ||
       static_cast<std::int32_t>(time - static_cast<std::uint32_t>(navigation->jump_time)) > 0);
  if (in_force) {
    if (auto position = input_.cursor_position()) {
      const Point stepped = step_across_edge(*navigation, read.dx, read.dy, *position);
      if (stepped != *position) {
        navigation->jump_pending = 1;
        navigation->jump_time = static_cast<std::int32_t>(time);
        if (auto clipped = clip_cursor_to_target(input_, state); !clipped) {
          abandon_navigation("screenshot edge transition failed: " + clipped.error());
        } else {
          held.unlock();
          hand_off_cursor(stepped);
        }
      }
    }
  }
  // Already released if the cursor was moved; in the other cases it is still held here.
  if (held.owns_lock()) held.unlock();
  --boundary_.own_cursor_moves;
}

// Decides each mouse event in turn: the mapper's own injections, stale moves, foreign injections,
// an active capture, screenshot navigation, and last the mirror edges. Swallow keeps the event
// from the system, Pass lets it through.
HookAnswer InputMapper::input_mouse_hook_proc(const platform::MouseHookEvent& event) {
  // Windows requires hook calls with a negative code to be passed on untouched.
  if (event.code < 0) return HookAnswer::Pass;
  const bool move = event.message == platform::k_wm_mouse_move;
  // Moves made by the mapper itself are not tested, as their times can lie at or before the mark
  // that goes with them.
  const bool stale_event = move && boundary_.own_cursor_moves.load() == 0 && stale(event.time);
  bool foreign = false;
  if (event.injected) {
    if ((event.extra_information >> 32) == k_input_code) {
      const auto* current = current_state();
      // Another mirror's injected event is left to the hook of the thread that sent it.
      if (!current || event.extra_information != current->tag) return HookAnswer::Pass;
      if (stale_event) return HookAnswer::Swallow;
      // A move injected for a capture this mirror no longer holds, released or taken over by
      // another mirror since, would carry the cursor off where that left it.
      if (move && boundary_.capture_owner.load() != current->window) return HookAnswer::Swallow;
      return HookAnswer::Pass;
    }
    foreign = true;
  } else if (stale_event) {
    return HookAnswer::Swallow;
  }

  // Pending motion is sent first, so that a button or wheel event re-issued below acts at the
  // latest position.
  flush_pending_cursor_move();
  auto* current = current_state();
  if (!current) return HookAnswer::Pass;
  const bool active_here = current->active && boundary_.capture_owner.load() == current->window;

  if (foreign) {
    if (active_here) post_capture_release(current->window, ReleaseReason::Foreign);
    return HookAnswer::Pass;
  }
  const auto button = button_event(event);
  if (active_here) {
    // The physical cursor stays put; the same motion reaches the virtual cursor through raw input.
    if (move) return HookAnswer::Swallow;
    if (!button) return HookAnswer::Pass;
    if (!inject(*current, mapped_cursor(*current), button->flags, button->data)) {
      post_capture_release(current->window, ReleaseReason::Rejected);
    } else if (button->bit != 0) {
      // The mask follows only events that were really injected, so release_capture lifts what is
      // down in the source.
      if (button->press)
        current->buttons |= button->bit;
      else
        current->buttons &= static_cast<std::uint8_t>(~button->bit);
    }
    return HookAnswer::Swallow;
  }
  if (boundary_.own_cursor_moves.load() > 0) return HookAnswer::Pass;
  if (!move && !button) return HookAnswer::Pass;
  // Another mirror holds the capture, and its own thread's hook handles the event.
  if (boundary_.capture_owner.load() != 0) return HookAnswer::Pass;
  // A capture may have ended since the stale check above, jumping the cursor: read after the
  // owner, the mark of that jump is seen, and a move made before it is dropped.
  if (move && stale(event.time)) return HookAnswer::Swallow;

  if (auto navigated = navigate(event, button ? button->bit : 0, button && button->press))
    return *navigated;

  // Outside a capture the cursor stays off every mirror target, and a move that would take it
  // onto one starts that mirror's capture where it came in.
  std::shared_ptr<const AllowedMonitors> allowed;
  bool own_clip = false;
  {
    // Only tried, for the same reason as in navigate: the event passes if the lock is busy.
    std::unique_lock<std::mutex> held(boundary_.lock, std::try_to_lock);
    if (!held.owns_lock()) return HookAnswer::Pass;
    if (boundary_.state.pause_depth > 0 || !boundary_.state.allowed) return HookAnswer::Pass;
    allowed = boundary_.state.allowed;
    own_clip = boundary_.state.clip_applied;
  }
  // The hook sees where the move points, before the clip and the desktop's edges hold it. The
  // mappers' own clip (the allowed displays' bounds) is what stops the cursor at a target's
  // edge, so it does not count here; another program's clip does.
  std::optional<Rect> clip;
  if (!own_clip) {
    // If the clip cannot be read, the move is judged without one.
    if (auto read = input_.clip_cursor_rect()) clip = *read;
  }
  const auto reached = reached_point(*allowed, event.point, clip);
  if (!reached) return HookAnswer::Pass;  // into a gap: Windows holds it where it is
  const auto mirror = mirror_at(*allowed, *reached);
  if (!mirror) return HookAnswer::Pass;
  auto previous = input_.cursor_position();
  // Uses the position before this move to choose where the cursor is held. If it cannot be read,
  // the event's own point stands in.
  const Point kept = clamp_from_previous(*allowed, *reached, previous ? *previous : event.point);
  move_cursor_guarded(kept);
  // Only a move starts a capture. A button or wheel event over a target is swallowed and the
  // cursor is moved off it, but nothing is posted.
  if (move) post_edge_entry(*allowed, *mirror, *reached);
  return HookAnswer::Swallow;
}

}  // namespace zavo::input
