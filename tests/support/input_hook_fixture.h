#pragma once
// The input mapper's mouse hook called directly on this thread, on the simulated machine: the
// desk and two mirror targets (physical), the two virtual displays the mirrors show, mirror one
// installed on this thread and mirror two on a thread of its own. What the hook path costs and
// allocates is measured against it.
//
// SendInput only counts here: the sim would queue every injected event for the hooks of the
// installing thread, and nothing pumps this thread. Raw input reads answer the record set in
// `raw`, a device's relative motion by default.
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "input/input_mapper.h"
#include "platform/input.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_window_manager.h"
#include "platform/window_manager.h"

namespace zavo::input::fakes {

// Physical: the desk (0, 0) 2560 x 1440, target one right of it, target two below it. The two
// virtual displays the targets show sit to the right.
inline constexpr Rect k_hook_desk{0, 0, 2560, 1440};
inline constexpr Rect k_hook_target_one{2560, 0, 4480, 1080};
inline constexpr Rect k_hook_target_two{0, 1440, 1920, 2520};
inline constexpr Rect k_hook_source_one{4480, 0, 5760, 720};
inline constexpr Rect k_hook_source_two{5760, 0, 7040, 720};
inline constexpr platform::InputWindow k_hook_window_one = 0x1001;
inline constexpr platform::InputWindow k_hook_window_two = 0x1002;

// The lparam of a mouse message at client (x, y).
inline std::int32_t mouse_lparam(std::int32_t x, std::int32_t y) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                   static_cast<std::uint32_t>(x & 0xFFFF));
}

// Physical displays covering `rects`, at their native sizes.
inline void add_physical_displays(platform::sim::DisplayModel& displays,
                                  std::initializer_list<Rect> rects) {
  for (const Rect& rect : rects) {
    platform::sim::PhysicalDisplayDescription display;
    display.x = rect.left;
    display.y = rect.top;
    display.native_width = static_cast<std::uint32_t>(rect.right - rect.left);
    display.native_height = static_cast<std::uint32_t>(rect.bottom - rect.top);
    displays.add_physical(display);
  }
}

// The sim's input family with SendInput counted and raw reads scripted.
class CountingInput final : public platform::Input {
 public:
  explicit CountingInput(platform::Input& sim) : sim_(sim) {}

  Result<platform::HookHandle, platform::Win32Error> install_mouse_hook(
      platform::MouseHookProcedure procedure, platform::InputModule module) override {
    return sim_.install_mouse_hook(std::move(procedure), module);
  }
  Result<platform::HookHandle, platform::Win32Error> install_keyboard_hook(
      platform::KeyboardHookProcedure procedure, platform::InputModule module) override {
    return sim_.install_keyboard_hook(std::move(procedure), module);
  }
  Status<platform::Win32Error> remove_hook(platform::HookHandle hook) override {
    return sim_.remove_hook(hook);
  }
  Status<platform::Win32Error> send_mouse_input(const platform::MouseInput& input) override {
    ++sends;
    last_sent = input;
    return {};
  }
  platform::VirtualScreen virtual_screen() override { return sim_.virtual_screen(); }
  Result<platform::ScreenPoint, platform::Win32Error> cursor_position() override {
    return sim_.cursor_position();
  }
  Status<platform::Win32Error> set_cursor_position(platform::ScreenPoint point) override {
    return sim_.set_cursor_position(point);
  }
  Result<platform::ScreenRect, platform::Win32Error> clip_cursor_rect() override {
    return sim_.clip_cursor_rect();
  }
  Status<platform::Win32Error> clip_cursor(std::optional<platform::ScreenRect> rect) override {
    return sim_.clip_cursor(rect);
  }
  Status<platform::Win32Error> register_raw_mouse(platform::InputWindow window,
                                                  std::uint32_t flags) override {
    return sim_.register_raw_mouse(window, flags);
  }
  platform::RawMouseRead read_raw_mouse(platform::RawInputHandle) override { return raw; }
  std::int16_t async_key_state(std::uint32_t virtual_key) override {
    return sim_.async_key_state(virtual_key);
  }
  Result<platform::DesktopHandle, platform::Win32Error> thread_desktop() override {
    return sim_.thread_desktop();
  }
  Result<platform::DesktopHandle, platform::Win32Error> open_input_desktop(
      std::uint32_t access) override {
    return sim_.open_input_desktop(access);
  }
  Status<platform::Win32Error> desktop_name(platform::DesktopHandle desktop,
                                            std::span<char16_t> buffer) override {
    return sim_.desktop_name(desktop, buffer);
  }
  Status<platform::Win32Error> close_desktop(platform::DesktopHandle desktop) override {
    return sim_.close_desktop(desktop);
  }
  Result<std::array<std::uint8_t, 8>, platform::NtStatus> random_bytes() override {
    return sim_.random_bytes();
  }
  std::uint64_t tick_count() override { return sim_.tick_count(); }
  std::int32_t message_time() override { return sim_.message_time(); }

  std::uint64_t sends = 0;
  platform::MouseInput last_sent;
  platform::RawMouseRead raw{
      platform::k_raw_input_buffer_size, platform::k_rim_type_mouse, false, 1, 0, 0, true};

 private:
  platform::Input& sim_;
};

class HookPath {
 public:
  HookPath() {
    add_physical_displays(displays, {k_hook_desk, k_hook_target_one, k_hook_target_two,
                                     k_hook_source_one, k_hook_source_two});
    second_ = std::thread([this] {
      auto installed =
          mapper.install_input_hooks(k_hook_window_two, k_hook_target_two, k_hook_source_two, 0);
      std::unique_lock<std::mutex> held(mutex_);
      second_result_ = installed ? "" : installed.error();
      second_ready_ = true;
      changed_.notify_all();
      changed_.wait(held, [this] { return stop_second_; });
      held.unlock();
      (void)mapper.teardown_input();
    });
    std::unique_lock<std::mutex> held(mutex_);
    changed_.wait(held, [this] { return second_ready_; });
  }
  ~HookPath() {
    (void)mapper.teardown_input();
    {
      std::lock_guard<std::mutex> held(mutex_);
      stop_second_ = true;
      changed_.notify_all();
    }
    second_.join();
  }
  HookPath(const HookPath&) = delete;
  HookPath& operator=(const HookPath&) = delete;

  // Installs mirror one on this thread; the first failure of either mirror, or "".
  std::string install() {
    if (!second_result_.empty()) return "mirror two: " + second_result_;
    auto installed =
        mapper.install_input_hooks(k_hook_window_one, k_hook_target_one, k_hook_source_one, 0);
    return installed ? "" : "mirror one: " + installed.error();
  }
  // A click on mirror one's window at client (x, y); whether it captured the mouse.
  bool click(std::int32_t x, std::int32_t y) {
    const auto lparam = static_cast<std::intptr_t>(static_cast<std::uint32_t>(mouse_lparam(x, y)));
    mapper.handle_input_message(platform::k_wm_lbutton_down, 0, lparam);
    return mapper.boundary().capture_owner.load() == k_hook_window_one;
  }

  // One event through mirror one's hook, stamped `time` or else the next moment of a counter.
  platform::HookAnswer hook(std::uint32_t message, Point point, std::uint32_t mouse_data = 0,
                            std::optional<std::uint32_t> time = std::nullopt) {
    platform::MouseHookEvent event;
    event.message = message;
    event.point = point;
    event.mouse_data = mouse_data;
    event.time = time.value_or(++time_);
    return mapper.input_mouse_hook_proc(event);
  }
  // A physical move outside a capture.
  platform::HookAnswer physical_move(Point to) { return hook(platform::k_wm_mouse_move, to); }
  // A captured physical move: its raw delta reaches the window, then its event the hook. With
  // `as_windows_stamps`, an event whose delta made the cursor jump bears the jump's moment, as
  // the real one (stamped before the jump) does, and is stale to the hook.
  platform::HookAnswer captured_move(std::int32_t dx, std::int32_t dy,
                                     bool as_windows_stamps = false) {
    input.raw.dx = dx;
    input.raw.dy = dy;
    mapper.handle_input_message(platform::k_wm_input, 0, 1);
    std::optional<std::uint32_t> time;
    if (const std::uint64_t jump = mapper.boundary().cursor_jump_tick.load();
        as_windows_stamps && jump != 0) {
      time = static_cast<std::uint32_t>(jump - 1);
    }
    return hook(platform::k_wm_mouse_move, {2600, 500}, 0, time);
  }

  platform::sim::Machine machine;
  platform::sim::DisplayModel& displays = platform::sim::attach_displays(machine);
  platform::sim::SimWindowManager& windows = platform::sim::attach_window_manager(machine);
  platform::sim::SimInput& sim_input = platform::sim::attach_input(machine);
  CountingInput input{sim_input};
  platform::Platform platform = [this] {
    platform::Platform with_counting = machine.platform();
    with_counting.input = &input;
    return with_counting;
  }();
  InputMapper mapper{platform};

 private:
  std::uint32_t time_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool second_ready_ = false;
  bool stop_second_ = false;
  std::string second_result_;
  std::thread second_;
};

}  // namespace zavo::input::fakes
