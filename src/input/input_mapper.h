#pragma once
// The input mapper of the mirror windows of one platform. A click on a mirror window captures
// the mouse: the real cursor is held on the virtual display the window shows, the physical
// mouse drives a virtual cursor over the target (raw deltas) and every move, button and wheel is
// injected at the matching point of the virtual display. Outside a capture the real cursor is
// kept off every mirror target, and a screenshot key lets the cursor go to the physical screens
// until the capture tool has come and gone.
//
// Each renderer thread installs its own state (held in that thread's slot) with its own hooks;
// every thread of one mapper shares its boundary state.
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "input/boundary/boundary_state.h"
#include "input/mirror_input.h"
#include "input/screenshot/screenshot_release.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "virtual_display/target_transform.h"

namespace zavo::input {

// The code in the high half of every injection tag, and the mirror window's input timer id.
inline constexpr std::uint32_t k_input_code = 0x5A56494D;  // "ZVIM"
inline constexpr std::uintptr_t k_input_timer_id = k_input_code;
// The mirror window's capture release message and its reasons.
inline constexpr std::uint32_t k_wm_capture_release = 0x8001;  // WM_APP + 1
enum class ReleaseReason : std::intptr_t { Taken = 0, Rejected = 1, Foreign = 2, Absolute = 3 };
// The mirror window's edge entry message: the physical cursor was pushed into its target at the
// target-local point in lParam (x in the low word, y in the high word, signed 16 bits each), or
// a capture was pushed across into it. The capture starts there, without a button press.
inline constexpr std::uint32_t k_wm_edge_entry = 0x8002;  // WM_APP + 2

// Buttons the mapper holds pressed on the virtual display.
inline constexpr std::uint8_t k_button_left = 1;
inline constexpr std::uint8_t k_button_right = 2;
inline constexpr std::uint8_t k_button_middle = 4;
inline constexpr std::uint8_t k_button_x1 = 8;
inline constexpr std::uint8_t k_button_x2 = 16;

// One renderer thread's part of the mapper: its window, its hooks and its capture.
struct ThreadInputState {
  std::optional<ScreenshotRelease> release;
  Rect target_rect;
  Rect source_rect;
  Point cursor;  // target-local
  std::uint64_t tag = 0;
  platform::InputWindow window = 0;
  platform::HookHandle mouse_hook = 0;
  platform::HookHandle keyboard_hook = 0;
  virtual_display::TargetTransform to_virtual;
  virtual_display::TargetTransform to_target;
  bool pending_move = false;
  bool active = false;
  std::uint8_t buttons = 0;
};

// SendInput's normalised coordinate of `value` over a virtual screen axis.
std::int32_t normalised_coordinate(std::int32_t value, std::int32_t origin, std::int32_t extent);

class InputMapper final : public MirrorInput {
 public:
  explicit InputMapper(platform::Platform& platform);
  ~InputMapper() override;

  Status<std::string> install_input_hooks(platform::WindowHandle window, const InputRect& target,
                                          const InputRect& source,
                                          platform::ModuleHandle module) override;
  Status<std::string> teardown_input() override;
  std::optional<std::intptr_t> handle_input_message(std::uint32_t message, std::uintptr_t wparam,
                                                    std::intptr_t lparam) override;
  void flush_pending_cursor_move() override;

  // The mouse hook of every installing thread; public so that a test can offer it an event.
  platform::HookAnswer input_mouse_hook_proc(const platform::MouseHookEvent& event);

  // Inspection for tests and the diagnostics.
  CursorBoundary& boundary() { return boundary_; }
  // This thread's state, if it belongs to this object.
  const ThreadInputState* thread_state() const;

 private:
  // What could not be undone after taking the capture failed.
  struct CaptureFailure {
    std::string error;                         // the raw input registration's or the clip's
    std::optional<std::string> raw_rollback;   // the previous raw input endpoint's restore
    std::optional<std::string> clip_rollback;  // the previous clip's restore
  };

  ThreadInputState* current_state() const;
  Status<platform::Win32Error> inject(const ThreadInputState& state, Point at, std::uint32_t flags,
                                      std::uint32_t data);
  Point mapped_cursor(const ThreadInputState& state) const;

  // The display refresh: reads the displays, replaces `entry`'s window in the registry.
  void refresh_allowed_monitors(std::optional<MirrorEntry> entry);
  void handle_display_change();
  // A click at (x, y), or an edge entry there (no button goes down on the virtual display).
  void start_capture(std::int16_t x, std::int16_t y, bool click);
  // Makes `window` the capture owner, its raw input registered and the cursor clipped to
  // `source`; the owner it replaced. A failure puts back what it can. With the boundary lock held.
  Result<platform::InputWindow, CaptureFailure> take_capture(platform::InputWindow window,
                                                             const Rect& source);
  // Ends this thread's capture; whether the cursor went back to a physical display (jumped to `to`
  // when given, else placed on the nearest one to the virtual cursor's place on the target).
  bool release_capture(bool handoff, std::optional<Point> to = std::nullopt);
  // Tells the mirror of `monitors.windows[mirror]` that the cursor comes in at `at` on its target,
  // unless an entry is on its way already.
  void post_edge_entry(const AllowedMonitors& monitors, std::size_t mirror, Point at);
  // A captured push past the target's edge at `beyond` (target-local): out onto the physical
  // display or into the other mirror there; whether it left.
  bool leave_across_edge(ThreadInputState& state, Point beyond);
  bool release_capture_ownership(platform::InputWindow window);
  void handle_raw_input(std::intptr_t handle);
  void post_capture_release(platform::InputWindow window, ReleaseReason reason);
  Status<std::string> register_raw_mouse(platform::InputWindow window, std::uint32_t flags);
  bool hand_off_cursor(Point point);
  bool move_cursor_guarded(Point point);
  bool jump_cursor(Point point);
  void raise_jump_tick();
  bool stale(std::uint32_t time);
  void apply_clip_or_warn(const char* what);
  // Lifts a clip a teardown could not lift, if one is pending. With the boundary lock held.
  void retry_clip_release();

  platform::HookAnswer input_keyboard_hook_proc(const platform::KeyboardHookEvent& event);
  // The screenshot release of this thread's window. Starts or restarts it; whether one runs.
  bool pause_cursor_boundary(ReleaseMode mode);
  // Lets the cursor move between the physical screens for the release begun at `key_time`.
  void begin_screenshot_release(std::int32_t key_time);
  // The input timer: probes the tool and ends the release when its time has come.
  void screenshot_timer_tick();
  // Gives back what the release took: `relative` is the cursor on the target, `mapped` its
  // point on the virtual display, `cursor` where the cursor is now.
  void return_cursor_after_screenshot(Point relative, Point mapped, Point cursor);
  // Its two ends: the capture taken again at `mapped`, or the cursor put there.
  void return_capture(ThreadInputState& current, Point relative, Point mapped, Point cursor);
  void return_cursor(Point mapped);
  // Clips as the boundary wants, ignoring a failure.
  void clip_quietly();
  void end_screenshot_release();
  // The end of one release's pause; nothing unless a release was taken.
  void resume_cursor_boundary(bool taken);
  std::optional<ScreenshotRelease> take_release();
  // Takes this window's release and stops its timer; whether there was one.
  bool stop_release();
  std::uint8_t held_buttons();
  // With the boundary lock held.
  void drop_screenshot_raw_endpoint();
  void clear_navigation_layout();
  // A navigation step that could not clip: warns, drops the layout and clips as before it.
  void abandon_navigation(const std::string& text);
  // The hook's and the raw input's steps while a screenshot release navigates.
  std::optional<platform::HookAnswer> navigate(const platform::MouseHookEvent& event,
                                               std::uint8_t button_bit, bool press);
  void step_navigation_edge(const platform::RawMouseRead& read, std::uint32_t time);
  void warn(const std::string& text);

  platform::Platform& platform_;
  platform::Input& input_;
  CursorBoundary boundary_;
};

}  // namespace zavo::input
