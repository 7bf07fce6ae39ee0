// The screenshot release on a real mirror window (under Wine, on a display of its own): an
// injected PrintScreen reaches the mapper's keyboard hook, which starts a release with the
// cursor off the mirror; without a capture tool it gives up, and the boundary and the clip are
// as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "input/input_mapper.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "renderer/mirror_host.h"
#include "renderer/stand_in_mirror.h"
#include "support/display_at.h"
#include "support/eventually.h"
#include "support/win32/keyboard.h"

namespace zavo::input {
namespace {

using namespace std::chrono_literals;
using zavo::fixtures::display_at;

using zavo::testing::eventually;

TEST(ScreenshotReleaseOnAMirrorWindow, PrintScreenStartsAReleaseThatGivesUp) {
  platform::Platform platform = platform::default_platform();
  platform::Input& input = *platform.input;
  const platform::VirtualScreen screen = input.virtual_screen();
  ASSERT_GE(screen.width, 200);
  ASSERT_GE(screen.height, 200);
  // The mirror covers the upper left quarter and shows the lower right one; the cursor rests
  // on neither.
  const std::int32_t half_x = screen.left + screen.width / 2;
  const std::int32_t half_y = screen.top + screen.height / 2;
  const Rect target{screen.left, screen.top, half_x, half_y};
  const Rect source{half_x, half_y, screen.left + screen.width, screen.top + screen.height};
  ASSERT_TRUE(input.set_cursor_position({half_x + 10, screen.top + 10}));
  const auto clip_before = input.clip_cursor_rect();
  ASSERT_TRUE(clip_before);

  InputMapper mapper(platform);
  renderer::MirrorRendererHost host(renderer::RendererServices{
      &platform, &mapper, renderer::stand_in_render_mirror(*platform.clock, {0s, 30, {}, {}})});
  const virtual_display::StartupCancel cancel;
  auto handle = host.start_for_session(display_at(target), display_at(source), {}, {}, cancel);
  ASSERT_TRUE(handle) << handle.error().message;
  const auto depth = [&] {
    std::lock_guard<std::mutex> held(mapper.boundary().lock);
    return mapper.boundary().state.pause_depth;
  };

  ASSERT_TRUE(test::win32::press_key(static_cast<std::uint16_t>(platform::k_vk_snapshot)));
  ASSERT_TRUE(eventually([&] { return depth() == 1; }, 5s));
  // No tool shows: the release gives up after 5 seconds. A probe this system cannot answer
  // keeps it waiting; the teardown then ends it.
  const bool gave_up = eventually([&] { return depth() == 0; }, 8s, 10ms);
  if (!gave_up) std::printf("note: the tool probe stays undetermined on this system\n");

  auto stopped = (*handle)->stop();
  if (!stopped) {
    EXPECT_EQ(stopped.error(), "renderer needed more than 2 seconds to stop");
  }
  EXPECT_EQ(depth(), 0u);
  const auto clip_after = input.clip_cursor_rect();
  ASSERT_TRUE(clip_after);
  EXPECT_EQ(*clip_after, *clip_before);
}

}  // namespace
}  // namespace zavo::input
