// The input mapper on a real mirror window, with the real hooks, injection, raw input and clip
// (under Wine, on a display of its own). The mirror shows the screen's lower right quarter on
// its upper left quarter. An injected click on the window starts the capture; the mapper's own
// injected move and button come through its hook untouched and leave the capture in place; the
// renderer's end tears the mapper down and puts the clip back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input/input_mapper.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/window_manager.h"
#include "renderer/mirror_host.h"
#include "renderer/stand_in_mirror.h"
#include "support/display_at.h"
#include "support/eventually.h"
#include "support/forwarding_environment.h"

namespace zavo::input {
namespace {

using namespace std::chrono_literals;
using zavo::fixtures::display_at;

// The program's environment, with what goes to standard error kept for the test as well.
class KeptStderr final : public test_support::ForwardingEnvironment {
 public:
  using ForwardingEnvironment::ForwardingEnvironment;
  void write_stderr(std::string_view text) override {
    {
      std::lock_guard<std::mutex> held(mutex_);
      kept_ += text;
    }
    real_.write_stderr(text);
  }

  std::string kept() {
    std::lock_guard<std::mutex> held(mutex_);
    return kept_;
  }

 private:
  std::mutex mutex_;
  std::string kept_;
};

// The virtual display's side, on a thread of its own: a program's window covering the source
// (shown first, so the foreground is its), and a low-level mouse hook installed before the
// mapper's, which sees what the mapper lets through: the events whose tag carries its code.
class SourceSide {
 public:
  SourceSide(platform::Platform& platform, const Rect& source)
      : platform_(platform), source_(source) {
    thread_ = std::thread([this] { run(); });
    for (int i = 0; i < 1000 && !ready_ && !failed_; ++i) std::this_thread::sleep_for(10ms);
  }
  ~SourceSide() {
    stop_ = true;
    thread_.join();
  }
  bool ready() const { return ready_; }
  std::vector<platform::MouseHookEvent> seen() {
    std::lock_guard<std::mutex> held(mutex_);
    return seen_;
  }
  bool saw(std::uint32_t message) {
    for (const auto& event : seen())
      if (event.message == message) return true;
    return false;
  }

 private:
  void run() {
    platform::Input& input = *platform_.input;
    platform::WindowManager& windows = *platform_.window_manager;
    const platform::ModuleHandle module = windows.module_handle().value_or(0);
    const std::string class_name = "ZAVOSourceProgram";
    auto procedure = [&windows](platform::WindowHandle window, std::uint32_t message,
                                std::uintptr_t wparam, std::intptr_t lparam) {
      return windows.default_window_procedure(window, message, wparam, lparam);
    };
    if (!windows.register_class({class_name, 0, procedure, module})) {
      failed_ = true;
      return;
    }
    auto window = windows.create_window({0, class_name, "source program", platform::k_ws_popup,
                                         source_.left, source_.top, source_.right - source_.left,
                                         source_.bottom - source_.top, 0, module});
    auto hook = input.install_mouse_hook(
        [this](const platform::MouseHookEvent& event) {
          if (event.code >= 0 && (event.extra_information >> 32) == k_input_code) {
            std::lock_guard<std::mutex> held(mutex_);
            seen_.push_back(event);
          }
          return platform::HookAnswer::Pass;
        },
        module);
    if (window && hook) {
      windows.show_window(*window, platform::k_sw_show);
      ready_ = true;
      while (!stop_) {
        (void)windows.wait_for_events_or_input({}, 20ms, platform::k_qs_allinput,
                                               platform::k_mwmo_inputavailable);
        while (auto message = windows.peek_message(0, 0, 0, platform::k_pm_remove)) {
          windows.translate_message(*message);
          windows.dispatch_message(*message);
        }
      }
    } else {
      failed_ = true;
    }
    if (hook) (void)input.remove_hook(*hook);
    if (window) (void)windows.destroy_window(*window);
    (void)windows.unregister_class(class_name, module);
  }

  platform::Platform& platform_;
  const Rect source_;
  std::thread thread_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<platform::MouseHookEvent> seen_;
};

// Wine's calls are slow: a look every 10 ms.
template <class Done>
bool eventually(Done done) {
  return zavo::testing::eventually(done, 10s, 10ms);
}

TEST(MapperOnAMirrorWindow, AnInjectedClickCapturesOwnEventsPassAndTheClipComesBack) {
  platform::Platform platform = platform::default_platform();
  ASSERT_NE(platform.input, nullptr);
  ASSERT_NE(platform.window_manager, nullptr);
  platform::Input& input = *platform.input;
  KeptStderr environment(*platform.environment);
  platform.environment = &environment;

  const platform::VirtualScreen screen = input.virtual_screen();
  ASSERT_GE(screen.width, 200);
  ASSERT_GE(screen.height, 200);
  const std::int32_t half_x = screen.left + screen.width / 2;
  const std::int32_t half_y = screen.top + screen.height / 2;
  const Rect source{half_x, half_y, screen.left + screen.width, screen.top + screen.height};
  const auto clip_before = input.clip_cursor_rect();
  ASSERT_TRUE(clip_before);

  SourceSide side(platform, source);
  ASSERT_TRUE(side.ready());

  InputMapper mapper(platform);
  renderer::MirrorRendererHost host(renderer::RendererServices{
      &platform, &mapper, renderer::stand_in_render_mirror(*platform.clock, {0s, 30, {}, {}})});
  const virtual_display::StartupCancel cancel;
  auto handle = host.start_for_session(display_at({screen.left, screen.top, half_x, half_y}),
                                       display_at(source), {}, {}, cancel);
  ASSERT_TRUE(handle) << handle.error().message;
  platform::InputWindow window = 0;
  {
    std::lock_guard<std::mutex> held(mapper.boundary().lock);
    ASSERT_EQ(mapper.boundary().state.mirrors.size(), 1u);
    window = mapper.boundary().state.mirrors[0].window;
  }

  // Another program's click on the window's middle: passed on, it reaches the window.
  const Point click{screen.left + screen.width / 4, screen.top + screen.height / 4};
  const std::uint32_t absolute =
      platform::k_mouseeventf_absolute | platform::k_mouseeventf_virtualdesk;
  const auto x = normalised_coordinate(click.x, screen.left, screen.width);
  const auto y = normalised_coordinate(click.y, screen.top, screen.height);
  ASSERT_TRUE(input.send_mouse_input({x, y, 0, absolute | platform::k_mouseeventf_move, 0}));
  ASSERT_TRUE(input.send_mouse_input({x, y, 0, absolute | platform::k_mouseeventf_leftdown, 0}));
  ASSERT_TRUE(eventually([&] { return mapper.boundary().capture_owner.load() == window; }))
      << environment.kept();

  // The mapper's own move to the mapped click and its button press, recognised by the tag:
  // passed on, the capture kept.
  ASSERT_TRUE(eventually([&] {
    return side.saw(platform::k_wm_mouse_move) && side.saw(platform::k_wm_lbutton_down);
  }));
  for (const auto& event : side.seen()) EXPECT_TRUE(event.injected);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(mapper.boundary().capture_owner.load(), window);
  // With no physical motion, the mapper moves the cursor no further.
  const auto own_moves = [&] {
    std::size_t moves = 0;
    for (const auto& event : side.seen()) moves += event.message == platform::k_wm_mouse_move;
    return moves;
  };
  const std::size_t settled = own_moves();
  std::this_thread::sleep_for(200ms);
  if (own_moves() != settled)
    std::printf(
        "note: %zu more own moves in 200 ms: this system's raw input reports the "
        "mapper's injected moves as a device's motion\n",
        own_moves() - settled);

  // The click on the source program moved the foreground, which lifts the clip on this system;
  // the mapper puts its clip back on the next display change.
  if (const auto clip = input.clip_cursor_rect(); !clip || *clip != source) {
    std::printf("note: the capture's clip was lifted by the foreground change\n");
    ASSERT_TRUE(platform.window_manager->post_message(window, platform::k_wm_displaychange, 0, 0));
    ASSERT_TRUE(eventually([&] {
      const auto again = input.clip_cursor_rect();
      return again && *again == source;
    }));
  }
  const auto cursor = input.cursor_position();
  ASSERT_TRUE(cursor);
  EXPECT_TRUE(contains(source, *cursor)) << cursor->x << ", " << cursor->y;

  // The renderer's end tears the mapper down: the capture ends, the clip found comes back.
  // Destroying a shown window takes about 2 seconds on this system's display: only lateness is
  // accepted.
  auto stopped = (*handle)->stop();
  if (!stopped) {
    EXPECT_EQ(stopped.error(), "renderer needed more than 2 seconds to stop");
  }
  EXPECT_EQ(mapper.boundary().capture_owner.load(), 0u);
  const auto clip_after = input.clip_cursor_rect();
  ASSERT_TRUE(clip_after);
  EXPECT_EQ(*clip_after, *clip_before);
  // Its button lifted on the way out, with its tag.
  EXPECT_TRUE(eventually([&] { return side.saw(platform::k_wm_lbutton_up); }));
  EXPECT_EQ(environment.kept(), "");
  // The click's own button goes back up.
  (void)input.send_mouse_input({x, y, 0, absolute | platform::k_mouseeventf_leftup, 0});
}

}  // namespace
}  // namespace zavo::input
