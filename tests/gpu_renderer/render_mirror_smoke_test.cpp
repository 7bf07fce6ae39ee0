// Desktop duplication on the program's own platform: under Wine, of the first output of its
// desktop. What the set-up reaches is reported; of its failures only a shader the compiler
// refuses for another reason than a feature it lacks is judged. The mirror is stopped after
// 2 s should it get that far.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "gpu_renderer/duplication_mirror.h"
#include "platform/platform.h"
#include "support/compile_verdict.h"

namespace zavo::gpu_renderer {
namespace {

TEST(RenderMirrorSmoke, DuplicatesTheFirstOutput) {
  platform::Platform& p = platform::default_platform();
  ASSERT_NE(p.capture, nullptr);
  platform::Capture& c = *p.capture;
  std::optional<platform::ScreenRect> desktop;
  if (auto factory = c.create_dxgi_factory1(); factory && *factory != 0) {
    platform::GpuObject f(c, *factory);
    if (auto adapter = c.enum_adapters1(f.get(), 0); adapter && *adapter != 0) {
      platform::GpuObject a(c, *adapter);
      if (auto output = c.enum_outputs(a.get(), 0); output && *output != 0) {
        platform::GpuObject o(c, *output);
        if (auto rect = c.output_desktop_coordinates(o.get())) desktop = *rect;
      }
    }
  }
  if (!desktop) {
    std::cout << "no DXGI output to duplicate\n";
    return;
  }
  renderer::DrawRequest request;
  request.window = 1;  // never reached before the duplication
  request.source = {desktop->left, desktop->top, desktop->right, desktop->bottom};
  request.target_width = 320;
  request.target_height = 240;
  request.refresh_millihz = 60000;
  request.rendering.high_performance_sampling = true;
  auto [sender, receiver] = make_channel<renderer::RendererStartReport>();
  renderer::FrameAccounting accounting{0, true, sender, p.clock->now(), {}, *p.clock};
  std::atomic<bool> stop = false;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
  });
  auto result =
      render_mirror({&c, p.environment, p.clock, nullptr, nullptr}, request, stop, accounting);
  stopper.join();
  std::cout << "render_mirror: " << (result ? std::string("stopped") : result.error().message)
            << "\n";
  if (!result && zavo::testing::is_compile_error(result.error().message)) {
    EXPECT_TRUE(zavo::testing::compiler_lacks_a_feature(result.error().message))
        << result.error().message;
  }
}

}  // namespace
}  // namespace zavo::gpu_renderer
