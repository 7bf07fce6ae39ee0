#pragma once
// The simulated machine's desktop input: one cursor with its clip, the low-level hook chains,
// raw mouse registration, key states and the input clocks.
//
//   auto& input = sim::attach_input(machine);      // published as Platform::input
//   input.mouse({.point = {100, 200}});            // a physical move, stamped now
//   input.settle();                                // until every event has run its chain
//
// Hooks are thread-true: a hook runs on the thread that installed it, and only while that
// thread pumps, that is, peeks or waits for messages (the window manager calls `pump` there).
// Events run one at a time through the chain of their kind, last installed hook first; the
// chain of each event is fixed when it begins. A swallow ends the event: later hooks and the
// cursor never see it. A thread that ends takes its hooks along. An event that passes every
// hook takes effect: a move puts the cursor at its point, clamped to the clip and the virtual
// screen (the outputs of the display model).
//
// SendInput queues its events with the injected flag and the record's extra information: a
// move (absolute over the virtual desktop, else relative to the cursor), then buttons and
// wheels at the cursor. Raw mouse input comes only from physical events that carry a raw
// record; it reaches the registered window as WM_INPUT through the raw input poster.
//
// Faults: every fallible call asks the machine's `faults()` under its `k_input_...` operation
// below.
// A failing `read_raw_mouse` answers k_raw_input_error; a short write makes it report that
// many bytes and no record.
//
// Thread safety: every member may be called from any thread.
#include <array>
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
#include <thread>
#include <vector>

#include "platform/input.h"
#include "platform/sim/faults.h"

namespace zavo::platform::sim {

class Machine;
class DisplayModel;
class Faults;
class VirtualClock;

inline constexpr FaultOperation k_input_install_mouse_hook{"input.install_mouse_hook"};
inline constexpr FaultOperation k_input_install_keyboard_hook{"input.install_keyboard_hook"};
inline constexpr FaultOperation k_input_remove_hook{"input.remove_hook"};
inline constexpr FaultOperation k_input_send_mouse_input{"input.send_mouse_input"};
inline constexpr FaultOperation k_input_cursor_position{"input.cursor_position"};
inline constexpr FaultOperation k_input_set_cursor_position{"input.set_cursor_position"};
inline constexpr FaultOperation k_input_clip_cursor_rect{"input.clip_cursor_rect"};
inline constexpr FaultOperation k_input_clip_cursor{"input.clip_cursor"};
inline constexpr FaultOperation k_input_register_raw_mouse{"input.register_raw_mouse"};
inline constexpr FaultOperation k_input_read_raw_mouse{"input.read_raw_mouse"};
inline constexpr FaultOperation k_input_random_bytes{"input.random_bytes"};
inline constexpr FaultOperation k_input_thread_desktop{"input.thread_desktop"};
inline constexpr FaultOperation k_input_open_input_desktop{"input.open_input_desktop"};
inline constexpr FaultOperation k_input_desktop_name{"input.desktop_name"};
inline constexpr FaultOperation k_input_close_desktop{"input.close_desktop"};

// The desktop every thread of the process runs on, and the input desktop's name while a secure
// desktop (the sign-in or elevation prompt) has the input.
inline constexpr char16_t k_sim_default_desktop[] = u"Default";
inline constexpr char16_t k_sim_secure_desktop[] = u"Winlogon";

// The raw record a physical mouse event hands the registered window.
struct RawMouseRecord {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  bool absolute = false;  // touch, pen or a tablet
  std::uint16_t button_flags = 0;
};

// One physical mouse event.
struct PhysicalMouse {
  std::uint32_t message = k_wm_mouse_move;
  ScreenPoint point;  // where a move takes the cursor, before the clip
  std::uint32_t mouse_data = 0;
  std::optional<std::uint32_t> time;  // the tick count's low 32 bits when absent
  std::optional<RawMouseRecord> raw;
};

// One physical key event.
struct PhysicalKey {
  std::uint32_t message = k_wm_key_down;
  std::uint32_t virtual_key = 0;
  std::optional<std::uint32_t> time;
};

// Where a raw input record goes: the registered window and the record's handle.
using RawInputPoster = std::function<void(InputWindow window, RawInputHandle handle)>;
// Wakes a thread that waits for messages because a hook call waits for it to pump.
using HookWaker = std::function<void(std::thread::id thread)>;

class SimInput final : public Input {
 public:
  explicit SimInput(Machine& machine);
  ~SimInput() override;
  SimInput(const SimInput&) = delete;
  SimInput& operator=(const SimInput&) = delete;

  // --- the family ----------------------------------------------------------------------------
  Result<HookHandle, Win32Error> install_mouse_hook(MouseHookProcedure procedure,
                                                    InputModule module) override;
  Result<HookHandle, Win32Error> install_keyboard_hook(KeyboardHookProcedure procedure,
                                                       InputModule module) override;
  Status<Win32Error> remove_hook(HookHandle hook) override;
  Status<Win32Error> send_mouse_input(const MouseInput& input) override;
  VirtualScreen virtual_screen() override;
  Result<ScreenPoint, Win32Error> cursor_position() override;
  Status<Win32Error> set_cursor_position(ScreenPoint point) override;
  Result<ScreenRect, Win32Error> clip_cursor_rect() override;
  Status<Win32Error> clip_cursor(std::optional<ScreenRect> rect) override;
  Status<Win32Error> register_raw_mouse(InputWindow window, std::uint32_t flags) override;
  RawMouseRead read_raw_mouse(RawInputHandle handle) override;
  std::int16_t async_key_state(std::uint32_t virtual_key) override;
  Result<DesktopHandle, Win32Error> thread_desktop() override;
  Result<DesktopHandle, Win32Error> open_input_desktop(std::uint32_t access) override;
  Status<Win32Error> desktop_name(DesktopHandle desktop, std::span<char16_t> buffer) override;
  Status<Win32Error> close_desktop(DesktopHandle desktop) override;
  Result<std::array<std::uint8_t, 8>, NtStatus> random_bytes() override;
  std::uint64_t tick_count() override;
  // The time of the raw record this thread read last, else the tick count's low 32 bits.
  std::int32_t message_time() override;

  // --- the message loop's side ---------------------------------------------------------------
  // Runs the hook calls waiting for the calling thread; whether any ran.
  bool pump();
  // Whether a hook call waits for the calling thread.
  bool hook_call_pending();
  void set_hook_waker(HookWaker waker);
  void set_raw_input_poster(RawInputPoster poster);

  // --- scripting -----------------------------------------------------------------------------
  void mouse(const PhysicalMouse& event);
  void key(const PhysicalKey& event);
  // SendInput of another program: its events carry its own extra information.
  void inject_foreign(const MouseInput& input);
  // Another program's ClipCursor.
  void clip_by_other_program(std::optional<ScreenRect> rect);
  void set_cursor(ScreenPoint point);
  // GetAsyncKeyState's answer for a key (0 until set).
  void set_key_state(std::uint32_t virtual_key, std::int16_t state);
  // Which desktop has the input: a name other than the threads' desktop stands for a switch
  // (k_sim_secure_desktop). A name of 256 units or more fills a name read without its zero.
  void switch_input_desktop(std::u16string name);
  // Input desktops opened and not closed yet.
  std::size_t open_desktops();
  // Blocks until every queued event has run its chain, for at most `limit` of real time (a
  // thread that never pumps holds it up); whether the queue drained.
  bool settle(std::chrono::milliseconds limit = std::chrono::seconds(10));

  // --- inspection ----------------------------------------------------------------------------
  ScreenPoint cursor();
  std::optional<ScreenRect> clip();
  std::size_t hooks_installed();
  // Raw mouse registration: the window (0 for none) and flags, or none when removed.
  struct RawRegistration {
    InputWindow window = 0;
    std::uint32_t flags = 0;
  };
  std::optional<RawRegistration> raw_registration();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The machine's input family, published in every process's Platform.
SimInput& attach_input(Machine& machine);

}  // namespace zavo::platform::sim
