// Desktop duplication on the program's own platform: under Wine, of the first output of its
// desktop. The set-up must reach the duplication: a failure before it (an enumeration without
// its object among them) fails, and so does a shader the compiler refuses for another reason
// than a feature it lacks. The mirror is stopped after 2 s should it get that far.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "gpu_renderer/duplication_mirror.h"
#include "gpu_sampling/gpu_error.h"
#include "platform/platform.h"
#include "support/compile_verdict.h"
#include "support/duplication_reach.h"

namespace zavo::gpu_renderer {
namespace {

TEST(RenderMirrorSmoke, DuplicatesTheFirstOutput) {
  platform::Platform& p = platform::default_platform();
  ASSERT_NE(p.capture, nullptr);
  platform::Capture& c = *p.capture;
  // A call that succeeds without its object is a fault of the program; only "not found" means
  // there is nothing to duplicate.
  auto factory = c.create_dxgi_factory1();
  ASSERT_TRUE(factory && *factory != 0) << "CreateDXGIFactory1 gave no factory";
  platform::GpuObject f(c, *factory);
  auto adapter = c.enum_adapters1(f.get(), 0);
  if (!adapter && adapter.error() == gpu_sampling::k_dxgi_error_not_found) {
    std::cout << "no DXGI adapter to duplicate\n";
    return;
  }
  ASSERT_TRUE(adapter && *adapter != 0) << "EnumAdapters1 gave no adapter";
  platform::GpuObject a(c, *adapter);
  auto output = c.enum_outputs(a.get(), 0);
  if (!output && output.error() == gpu_sampling::k_dxgi_error_not_found) {
    std::cout << "no DXGI output to duplicate\n";
    return;
  }
  ASSERT_TRUE(output && *output != 0) << "EnumOutputs gave no output";
  platform::GpuObject o(c, *output);
  auto desktop = c.output_desktop_coordinates(o.get());
  ASSERT_TRUE(desktop) << "the output's desktop rectangle could not be read";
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
  if (!result) {
    EXPECT_FALSE(zavo::testing::before_duplication(result.error().message))
        << "the set-up stopped before it duplicated the output: " << result.error().message;
  }
}

}  // namespace
}  // namespace zavo::gpu_renderer
