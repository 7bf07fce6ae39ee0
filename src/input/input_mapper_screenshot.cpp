// The input mapper's screenshot release: the keyboard hook that starts it, the pause of the
// cursor boundary, the navigation between the physical screens, the 50 ms tick that watches the
// tool and the return of the cursor (or the capture) once the tool is gone.
#include <limits>
#include <mutex>

#include "input/input_mapper.h"
#include "input/screenshot/screenshot_release.h"
#include "input/screenshot/screenshot_tool.h"
#include "platform/clock.h"
#include "platform/window_manager.h"

namespace zavo::input {
namespace {

using platform::HookAnswer;
using platform::InputWindow;

constexpr std::uint32_t k_release_timer_ms = 50;

// The sign bit of the state means the key is down now. The low bit, which tells of a press since
// the last query, leaves the value positive and does not count.
bool key_down(platform::Input& input, std::uint32_t key) {
  return input.async_key_state(key) < 0;
}

// Print Screen counts with whatever modifiers are held; with Alt down it arrives as the system key
// message, so both messages are accepted. S counts while either Windows key and either Shift key
// are down, and those are read from the live key state because the event names just the one key.
bool screenshot_key(platform::Input& input, const platform::KeyboardHookEvent& event) {
  if (event.message != platform::k_wm_key_down && event.message != platform::k_wm_sys_key_down)
    return false;
  if (event.virtual_key == platform::k_vk_snapshot) return true;
  if (event.virtual_key != platform::k_vk_s) return false;
  const bool windows_key =
      key_down(input, platform::k_vk_win_left) || key_down(input, platform::k_vk_win_right);
  const bool shift =
      key_down(input, platform::k_vk_shift_left) || key_down(input, platform::k_vk_shift_right);
  return windows_key && shift;
}

// The point relative to the target's origin; none when the difference leaves 32 bits.
std::optional<Point> relative_to(const Rect& target, Point point) {
  // The difference is taken in 64 bits because two valid 32-bit coordinates can be too far apart:
  // 2000000000 less -2000000000 is 4000000000, which would overflow the signed type. Such a point
  // gives no result.
  const std::int64_t x = std::int64_t{point.x} - target.left;
  const std::int64_t y = std::int64_t{point.y} - target.top;
  constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
  if (x < low || x > high || y < low || y > high) return std::nullopt;
  return Point{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

std::optional<Point> map_through(const virtual_display::TargetTransform& transform, Point point) {
  auto mapped = virtual_display::map_point_through_target(transform, {point.x, point.y});
  if (!mapped) return std::nullopt;
  return Point{mapped->x, mapped->y};
}

}  // namespace

// The slot is emptied as the release is read, so a second call finds none. That is what lets the
// pause of one release be ended just once.
std::optional<ScreenshotRelease> InputMapper::take_release() {
  auto* current = current_state();
  if (!current) return std::nullopt;
  return std::exchange(current->release, std::nullopt);
}

// The answer is meant for resume_cursor_boundary: true once per release, so the pause depth drops
// once per release. A failed timer removal can be ignored, since a late tick finds no release and
// returns.
bool InputMapper::stop_release() {
  auto* current = current_state();
  if (!current || !take_release()) return false;
  (void)platform_.window_manager->kill_timer(current->window, k_input_timer_id);
  return true;
}

// Reads the physical buttons, not the thread state's `buttons`, which are the ones held on the
// virtual display. Left and middle held together give 1 | 4 = 5.
std::uint8_t InputMapper::held_buttons() {
  struct Button {
    std::uint32_t key;
    std::uint8_t bit;
  };
  constexpr Button k_buttons[] = {{platform::k_vk_lbutton, k_button_left},
                                  {platform::k_vk_rbutton, k_button_right},
                                  {platform::k_vk_mbutton, k_button_middle},
                                  {platform::k_vk_xbutton1, k_button_x1},
                                  {platform::k_vk_xbutton2, k_button_x2}};
  std::uint8_t held = 0;
  for (const auto& button : k_buttons)
    if (key_down(input_, button.key)) held |= button.bit;
  return held;
}

// Chooses by where the cursor stands what has to be given back later: Capture when this window
// owns the capture, Cursor when the cursor is on its virtual display, Nothing otherwise. The
// boundary is paused before the cursor is moved, and a move that fails undoes the pause at once
// through resume_cursor_boundary(stop_release()).
HookAnswer InputMapper::input_keyboard_hook_proc(const platform::KeyboardHookEvent& event) {
  // Capture tools need the key too: it always goes on.
  if (event.code < 0 || !screenshot_key(input_, event)) return HookAnswer::Pass;
  const auto* current = current_state();
  if (!current) return HookAnswer::Pass;
  const bool active = current->active;
  const bool owner = boundary_.capture_owner.load() == current->window;
  const auto to_target = current->to_target;
  const auto time = static_cast<std::int32_t>(event.time);

  if (active && owner) {
    if (!pause_cursor_boundary(ReleaseMode::Capture)) return HookAnswer::Pass;
    // The pause is in force: the cursor lands on the target under the virtual cursor.
    if (release_capture(true))
      begin_screenshot_release(time);
    else
      resume_cursor_boundary(stop_release());
  } else if (active) {
    // This thread still counts as active but the ownership is no longer its own, so there is no
    // capture here to release or to bring back; the window just adds its pause.
    if (pause_cursor_boundary(ReleaseMode::Nothing)) begin_screenshot_release(time);
  } else {
    auto position = input_.cursor_position();
    if (!position) {
      warn("screenshot cursor position failed: " + platform::win32_error_text(position.error()));
      return HookAnswer::Pass;
    }
    if (auto on_target = map_through(to_target, *position)) {
      // The cursor is on this window's virtual display: it goes where the target shows it.
      if (!pause_cursor_boundary(ReleaseMode::Cursor)) return HookAnswer::Pass;
      if (hand_off_cursor(*on_target))
        begin_screenshot_release(time);
      else
        resume_cursor_boundary(stop_release());
    } else if (pause_cursor_boundary(ReleaseMode::Nothing)) {
      // The cursor is not on this window's virtual display, so it stays where it is and this
      // window will not move it back at the end.
      begin_screenshot_release(time);
    }
  }
  return HookAnswer::Pass;
}

// A window has at most one release, and that release stands for one step of the shared pause
// depth. A further key press during it therefore restarts the clock and the tool's tracking and
// merges the mode, but neither raises the depth nor sets a second timer; the generation stays that
// of the first press. On false nothing has been paused.
bool InputMapper::pause_cursor_boundary(ReleaseMode mode) {
  auto* current = current_state();
  if (!current) return false;
  const platform::Instant now = platform_.clock->now();
  if (auto& running = current->release) {
    running->started = now;
    running->inactive_since.reset();
    running->tool_seen = false;
    running->decision.reset();
    running->mode = merge_release_mode(running->mode, mode);
    running->undetermined_since.reset();
    return true;
  }
  // Read before anything is paused, so a capture that begins in the meantime shows up as a
  // different generation and the next tick ends the release.
  const std::uint64_t generation = boundary_.capture_generation.load();
  // The timer comes before the pause because its tick is what ends the release. Without it the
  // cursor could stay unconfined, so a failure here leaves the boundary as it was.
  if (auto timer = platform_.window_manager->set_timer(current->window, k_input_timer_id,
                                                       k_release_timer_ms);
      !timer) {
    warn("screenshot recovery timer failed: " + platform::win32_error_text(timer.error()));
    return false;
  }
  {
    std::lock_guard<std::mutex> held(boundary_.lock);
    auto& depth = boundary_.state.pause_depth;
    // The depth stops at its maximum: wrapping to 0 would read as no pause at all while releases
    // still run.
    if (depth != std::numeric_limits<std::uint64_t>::max()) ++depth;
    // Paused, the allowed displays' bounds no longer confine the cursor.
    apply_clip_or_warn("screenshot boundary pause failed: ");
  }
  current->release =
      ScreenshotRelease{now, std::nullopt, false, std::nullopt, generation, mode, std::nullopt};
  return true;
}

// Expects the pause to be in force already. If a capture is owned, the cursor cannot be read or no
// layout is found, the release simply goes on as a plain pause without navigation.
void InputMapper::begin_screenshot_release(std::int32_t key_time) {
  if (boundary_.capture_owner.load() != 0) return;
  auto position = input_.cursor_position();
  if (!position) return;
  const std::uint8_t buttons = held_buttons();
  auto* current = current_state();
  if (!current) return;

  // Raised for as long as this code moves the cursor itself. The early returns stand above this
  // line, so the decrement at the end is reached on the paths below and the count stays balanced.
  ++boundary_.own_cursor_moves;
  std::unique_lock<std::mutex> held(boundary_.lock);
  auto& state = boundary_.state;
  // The first window here builds the one navigation of the process; the others find it.
  if (state.pause_depth > 0 && !state.navigation && state.allowed) {
    std::vector<ScreenPair> pairs;
    pairs.reserve(state.allowed->allowed.size());
    // Pairs each allowed display with the place where the user sees it. A physical display is seen
    // at its own rectangle; a display that is some mirror's source is seen at that mirror's
    // target. With source 3840..5760 shown on target 1920..3840, the pair is {3840..5760,
    // 1920..3840}.
    for (const Rect& area : state.allowed->allowed) {
      Rect shown = area;
      for (const auto& entry : state.allowed->entries) {
        if (entry.source != area) continue;
        shown = entry.target;
        break;
      }
      pairs.push_back({area, shown});
    }
    if (auto layout = find_containing_rect(std::move(pairs), *position, buttons)) {
      // The start point has to be computed before the layout is moved into the shared state below.
      const Point start = navigation_start_point(*layout, *position);
      // Set while the layout is still local, so whoever reads the navigation under the lock finds
      // the coming jump already noted.
      layout->jump_pending = 1;
      layout->jump_time = key_time;
      state.navigation = std::move(layout);
      if (auto clipped = clip_cursor_to_target(input_, state); !clipped) {
        abandon_navigation("screenshot navigation clip failed: " + clipped.error());
      } else if (navigation_in_force(state)) {
        // The navigation is in force: raw motion tells which edge the cursor pushes against.
        if (auto registered = register_raw_mouse(current->window, platform::k_ridev_inputsink))
          state.screenshot_raw_endpoint = current->window;
        else
          warn("screenshot edge direction input unavailable: " + registered.error());
        // The lock is given up before the cursor moves, as at the other jumps here. The mutex is
        // not recursive, so anything the move sets off on this thread that takes the lock would
        // otherwise hang.
        held.unlock();
        hand_off_cursor(start);
      } else {
        clear_navigation_layout();
      }
    }
  }
  // The hand-off path has unlocked already, and unlocking a lock that is not owned throws.
  if (held.owns_lock()) held.unlock();
  --boundary_.own_cursor_moves;
}

// Runs in three stages: drop a release that a capture has overtaken, ask decide_release about the
// tool's state, then return the cursor if it is still over this window's target. Otherwise the
// release ends without a return.
void InputMapper::screenshot_timer_tick() {
  auto* current = current_state();
  if (!current || !current->release) return;
  const auto generation = current->release->generation;
  if (boundary_.capture_owner.load() != 0 || boundary_.capture_generation.load() != generation) {
    end_screenshot_release();
    return;
  }
  const ToolState probe = screenshot_tool_state(platform_);
  // An undetermined probe leaves the navigation's buttons as last recorded.
  if (probe != ToolState::Undetermined) {
    const std::uint8_t buttons = held_buttons();
    std::lock_guard<std::mutex> held(boundary_.lock);
    if (boundary_.state.navigation) boundary_.state.navigation->buttons = buttons;
  }
  const ReleaseDecision decision = decide_release(current->release, probe, platform_.clock->now());
  if (decision == ReleaseDecision::Wait || decision == ReleaseDecision::NoRelease) return;
  // The tool is still there or cannot be judged. Then giving up is the one decision acted on, and
  // it ends the pause without this window returning the cursor.
  if (probe != ToolState::None) {
    if (decision == ReleaseDecision::GiveUp) resume_cursor_boundary(stop_release());
    return;
  }

  auto position = input_.cursor_position();
  if (!position) {
    warn("screenshot return position failed: " + platform::win32_error_text(position.error()));
    end_screenshot_release();
    return;
  }
  // From desktop to target-local to virtual display: with the target's origin at (1920, 0), a
  // cursor at (2000, 100) becomes (80, 100), which the transform then maps. An empty result means
  // the cursor has no place on this window's mirror.
  const auto relative = relative_to(current->target_rect, *position);
  const auto mapped = relative ? map_through(current->to_virtual, *relative) : std::nullopt;
  const bool inside = mapped.has_value();
  const bool button_held = held_buttons() != 0;
  bool over_this_window = false;
  // When giving up, the cursor is returned just if this window is really the one under it; another
  // window may lie over the target. The root ancestor is compared because the window at a point
  // may be a child.
  if (decision == ReleaseDecision::GiveUp && inside) {
    auto& windows = *platform_.window_manager;
    over_this_window =
        windows.root_ancestor(windows.window_from_point(*position)) == current->window;
  }
  // Checked a second time because other threads may have started a capture while the tool was
  // probed and the windows were queried.
  if (boundary_.capture_owner.load() == 0 && boundary_.capture_generation.load() == generation) {
    if (inside && !button_held && (decision == ReleaseDecision::Return || over_this_window)) {
      return_cursor_after_screenshot(*relative, *mapped, *position);
      return;
    }
    // A held button (a drag in the tool) holds the return back; the decision stays.
    if (inside && button_held) return;
  }
  end_screenshot_release();
}

// Takes the release first, so from there on each path has to end in one
// resume_cursor_boundary(true), or the shared pause depth would stay raised.
void InputMapper::return_cursor_after_screenshot(Point relative, Point mapped, Point cursor) {
  auto* current = current_state();
  if (!current || !current->release) return;
  // A copy, because stop_release empties the slot while the mode and generation are still needed.
  const ScreenshotRelease release = *current->release;
  stop_release();
  if (release.mode == ReleaseMode::Nothing) {
    resume_cursor_boundary(true);
    return;
  }
  const InputWindow window = current->window;
  bool claimed = false;
  {
    std::lock_guard<std::mutex> held(boundary_.lock);
    // One window returns at a time, and never behind a newer capture.
    claimed = !boundary_.state.restoring && boundary_.capture_owner.load() == 0 &&
              boundary_.capture_generation.load() == release.generation;
    if (claimed) boundary_.state.restoring = window;
  }
  if (!claimed) {
    resume_cursor_boundary(true);
    return;
  }
  ++boundary_.own_cursor_moves;
  if (release.mode == ReleaseMode::Capture)
    return_capture(*current, relative, mapped, cursor);
  else
    return_cursor(mapped);
  --boundary_.own_cursor_moves;
  {
    // The claim is dropped before the resume below: while it is set, a resume with other releases
    // still running skips the clip. It is cleared only if it is still this window's.
    std::lock_guard<std::mutex> held(boundary_.lock);
    if (boundary_.state.restoring == window) boundary_.state.restoring.reset();
  }
  resume_cursor_boundary(true);
}

void InputMapper::clip_quietly() {
  std::lock_guard<std::mutex> held(boundary_.lock);
  (void)clip_cursor_to_target(input_, boundary_.state);
}

// The clip is made ready for `mapped` first, then the cursor jumps there, and the capture is taken
// last, once the cursor is on the virtual display. The thread's state changes only after all three
// have succeeded.
void InputMapper::return_capture(ThreadInputState& current, Point relative, Point mapped,
                                 Point cursor) {
  std::optional<std::string> prepared;
  {
    std::lock_guard<std::mutex> held(boundary_.lock);
    if (auto ready = prepare_return_clip(input_, boundary_.state, mapped); !ready)
      prepared = ready.error();
  }
  // Despite its name, `prepared` holds the failure's text; empty means the clip is ready.
  if (prepared) {
    warn("screenshot cursor recovery preparation failed: " + *prepared);
    return;
  }
  if (!jump_cursor(mapped)) {
    clip_quietly();
    return;
  }
  const InputWindow window = current.window;
  std::optional<std::string> failure;
  {
    std::lock_guard<std::mutex> held(boundary_.lock);
    if (auto taken = take_capture(window, current.source_rect); !taken) {
      if (taken.error().raw_rollback)
        warn("screenshot raw input cleanup failed: " + *taken.error().raw_rollback);
      if (taken.error().clip_rollback)
        warn("screenshot clip rollback failed: " + *taken.error().clip_rollback);
      // Carried out of the locked block, so that the steps after a failure run without the lock.
      failure = taken.error().error;
    }
  }
  if (failure) {
    warn("screenshot input recovery failed: " + *failure);
    // The cursor has already jumped to the virtual display. The boundary's own clip is restored
    // first, since one left for `mapped` could hold back the move to where the cursor was.
    clip_quietly();
    hand_off_cursor(cursor);
    return;
  }
  // The capture is back without a click.
  current.cursor = relative;
  // A move or button left from before the screenshot must not carry over into the new capture. No
  // physical button was held when the tick chose to return.
  current.pending_move = false;
  current.buttons = 0;
  // The lock was dropped after the capture was taken, so another window may own it by now; then
  // this thread must not become active.
  if (boundary_.capture_owner.load() == window) current.active = true;
  raise_jump_tick();
}

// The jump needs a clip that admits `mapped`; if that cannot be prepared the cursor stays. The
// boundary's clip is applied again in either case.
void InputMapper::return_cursor(Point mapped) {
  bool prepared = false;
  {
    std::lock_guard<std::mutex> held(boundary_.lock);
    // With a navigation the end of the pause maps the cursor back instead.
    if (!boundary_.state.navigation)
      prepared = prepare_return_clip(input_, boundary_.state, mapped).has_value();
  }
  if (prepared) jump_cursor(mapped);
  clip_quietly();
}

void InputMapper::end_screenshot_release() {
  resume_cursor_boundary(stop_release());
}

// Ends one window's share of the pause. With two windows released, the first call takes the depth
// from 2 to 1 and at most renews the clip; the second takes it from 1 to 0, dismantles the
// navigation and brings the cursor back inside the boundary.
void InputMapper::resume_cursor_boundary(bool taken) {
  if (!taken) return;
  ++boundary_.own_cursor_moves;
  std::unique_lock<std::mutex> held(boundary_.lock);
  auto& state = boundary_.state;
  const std::uint64_t was = state.pause_depth;
  if (state.pause_depth > 0) --state.pause_depth;
  if (was >= 2) {
    // Other windows' releases still run. While one of them returns the cursor it owns the clip:
    // the screen's clip set now would hold its jump back.
    if (!state.restoring) apply_clip_or_warn("screenshot boundary resume failed: ");
    held.unlock();
    --boundary_.own_cursor_moves;
    return;
  }
  drop_screenshot_raw_endpoint();
  // Taken out of the state before the clips below are worked out, so they no longer follow the
  // navigation.
  const auto navigation = std::exchange(state.navigation, std::nullopt);
  if (navigation && boundary_.capture_owner.load() == 0) {
    if (auto position = input_.cursor_position()) {
      // A cursor left where a virtual display is shown goes back to that display.
      Point back = *position;
      for (const auto& pair : navigation->pairs) {
        if (!contains(pair.shown_rect, *position)) continue;
        back = map_point_between_rects(*position, pair.shown_rect, pair.desktop_rect);
        break;
      }
      if (auto ready = prepare_return_clip(input_, state, back); !ready) {
        warn("screenshot return preparation failed: " + ready.error());
      } else {
        held.unlock();
        jump_cursor(back);
        held.lock();
      }
    }
  }
  apply_clip_or_warn("screenshot boundary resume failed: ");
  std::shared_ptr<const AllowedMonitors> allowed;
  // Read afresh, because another window may have begun a pause while the lock was dropped for the
  // jump. The shared pointer keeps these monitors alive after the unlock even if a display refresh
  // replaces them.
  if (state.pause_depth == 0) allowed = state.allowed;
  held.unlock();
  if (allowed) {
    if (auto position = input_.cursor_position(); position && in_mirror_target(*allowed, *position))
      move_cursor_guarded(clamp_to_allowed_monitors(*allowed, *position));
  }
  --boundary_.own_cursor_moves;
}

// Called with the boundary lock held. The endpoint is forgotten even when a capture keeps the
// registration: Windows has one raw mouse target per process, so removing it then would cut off
// the capture's input.
void InputMapper::drop_screenshot_raw_endpoint() {
  const auto endpoint = std::exchange(boundary_.state.screenshot_raw_endpoint, std::nullopt);
  // While a capture owns raw input, its registration stays.
  if (!endpoint || boundary_.capture_owner.load() != 0) return;
  // Windows demands a null target window together with the remove flag.
  if (auto removed = register_raw_mouse(0, platform::k_ridev_remove); !removed)
    warn("screenshot edge input cleanup failed: " + removed.error());
}

void InputMapper::clear_navigation_layout() {
  boundary_.state.navigation.reset();
  drop_screenshot_raw_endpoint();
}

// The layout goes before the clip is set again, so that the clip is computed without it. The
// second clip's failure is ignored, the warning having been given.
void InputMapper::abandon_navigation(const std::string& text) {
  warn(text);
  clear_navigation_layout();
  (void)clip_cursor_to_target(input_, boundary_.state);
}

}  // namespace zavo::input
