// Closing a mirror window through the program's own platform: the real Windows calls in the
// Windows build (run under Wine with a display), the embedded machine elsewhere. The renderer
// ends by itself: the window is destroyed, its quit ends the loop, and the class is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "input/mirror_input.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/platform.h"
#include "platform/window_manager.h"
#include "renderer/mirror_host.h"
#include "renderer/stand_in_mirror.h"
#include "support/error_of.h"

namespace zavo::renderer {
namespace {

using namespace std::chrono_literals;

class WatchingInput final : public input::MirrorInput {
 public:
  Status<std::string> install_input_hooks(platform::WindowHandle window, const input::InputRect&,
                                          const input::InputRect&,
                                          platform::ModuleHandle) override {
    std::lock_guard<std::mutex> held(mutex_);
    window_ = window;
    return {};
  }
  Status<std::string> teardown_input() override {
    std::lock_guard<std::mutex> held(mutex_);
    torn_down_ = true;
    return {};
  }
  std::optional<std::intptr_t> handle_input_message(std::uint32_t message, std::uintptr_t,
                                                    std::intptr_t) override {
    std::lock_guard<std::mutex> held(mutex_);
    if (message == platform::k_wm_close) saw_close_ = true;
    if (message == platform::k_wm_destroy) saw_destroy_ = true;
    return std::nullopt;
  }
  void flush_pending_cursor_move() override {}

  platform::WindowHandle window() {
    std::lock_guard<std::mutex> held(mutex_);
    return window_;
  }
  bool torn_down() {
    std::lock_guard<std::mutex> held(mutex_);
    return torn_down_;
  }
  bool saw_close_and_destroy() {
    std::lock_guard<std::mutex> held(mutex_);
    return saw_close_ && saw_destroy_;
  }

 private:
  std::mutex mutex_;
  platform::WindowHandle window_ = 0;
  bool torn_down_ = false;
  bool saw_close_ = false;
  bool saw_destroy_ = false;
};

TEST(MirrorClose, ClosingTheWindowEndsTheRendererCleanly) {
  platform::Platform& platform = platform::default_platform();
  ASSERT_NE(platform.window_manager, nullptr);
  platform::WindowManager& windows = *platform.window_manager;
  WatchingInput input;
  MirrorRendererHost host(RendererServices{
      &platform, &input, stand_in_render_mirror(*platform.clock, {0s, 30, {}, {}})});
  display::DisplayInfo target;
  target.left = 0;
  target.top = 0;
  target.right = 320;
  target.bottom = 200;
  display::DisplayInfo source = target;
  const virtual_display::StartupCancel cancel;
  auto handle = host.start_for_session(target, source, {}, {}, cancel);
  ASSERT_TRUE(handle) << handle.error().message;
  const platform::WindowHandle window = input.window();
  ASSERT_NE(window, 0u);

  ASSERT_TRUE(windows.post_message(window, platform::k_wm_close, 0, 0));
  for (int i = 0; i < 1000 && !input.torn_down(); ++i) std::this_thread::sleep_for(10ms);
  // The loop ended without a stop from here: the quit set the stop flag.
  ASSERT_TRUE(input.torn_down());
  EXPECT_TRUE(input.saw_close_and_destroy());
  EXPECT_EQ(error_of(windows.post_message(window, platform::k_wm_user, 0, 0)),
            platform::k_error_invalid_window_handle);
  auto stopped = (*handle)->stop();
  EXPECT_TRUE(stopped) << stopped.error();  // the outcome was Stopped, on time

  // The class is free again: the only mirror class of this process so far was number 1.
  auto module = windows.module_handle();
  ASSERT_TRUE(module);
  const std::string name =
      "ZAVOMirrorWindow-" + to_decimal(platform.environment->process_id()) + "-1";
  auto procedure = [](platform::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return std::intptr_t{0};
  };
  ASSERT_TRUE(windows.register_class({name, 0, procedure, *module}));
  EXPECT_TRUE(windows.unregister_class(name, *module));
}

}  // namespace
}  // namespace zavo::renderer
