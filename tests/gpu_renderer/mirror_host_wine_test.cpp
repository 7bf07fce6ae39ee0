// The duplicating renderer started through the renderer host on the program's own platform,
// under Wine on a virtual display. Wine's desktop cannot be duplicated, so the start fails in
// its set-up: whichever call it is, the host must give that call's text, log the failed API
// call once (a missing output or object is not an API failure and logs nothing), and stop the
// renderer cleanly. The sampling probe runs on the same adapters and writes its record.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <string>

#include "diagnostics/startup.h"
#include "diagnostics/writer.h"
#include "gpu_renderer/render_mirror.h"
#include "gpu_renderer/sampling_default.h"
#include "input/mirror_input.h"
#include "platform/platform.h"
#include "platform/window_manager.h"
#include "renderer/mirror_host.h"

namespace zavo::gpu_renderer {
namespace {

std::vector<diagnostics::Record> logged(std::string_view stage) {
  std::vector<diagnostics::Record> found;
  diagnostics::DiagnosticsWriter* writer = diagnostics::installed_diagnostics_writer();
  if (writer == nullptr) return found;
  for (auto& record : diagnostics::copy_recent_records(*writer)) {
    if (record.module == "renderer" && record.stage == stage) found.push_back(std::move(record));
  }
  return found;
}

// The desktop rectangle of the first DXGI output, or the top left of the screen when there is
// none.
display::DisplayInfo desktop_rectangle(platform::Capture& c) {
  display::DisplayInfo source;
  source.right = 640;
  source.bottom = 480;
  if (auto factory = c.create_dxgi_factory1(); factory && *factory != 0) {
    platform::GpuObject f(c, *factory);
    if (auto adapter = c.enum_adapters1(f.get(), 0); adapter && *adapter != 0) {
      platform::GpuObject a(c, *adapter);
      if (auto output = c.enum_outputs(a.get(), 0); output && *output != 0) {
        platform::GpuObject o(c, *output);
        if (auto rect = c.output_desktop_coordinates(o.get())) {
          source.left = rect->left;
          source.top = rect->top;
          source.right = rect->right;
          source.bottom = rect->bottom;
        }
      }
    }
  }
  return source;
}

TEST(MirrorHostOnWine, ASetUpFailureIsReportedLoggedOnceAndStopsCleanly) {
  platform::Platform& platform = platform::default_platform();
  ASSERT_NE(platform.capture, nullptr);
  auto log = diagnostics::init_diagnostics(platform);
  ASSERT_TRUE(log) << log.error();

  renderer::MirrorRendererHost host(
      renderer::RendererServices{&platform, &input::inactive_mirror_input(),
                                 gpu_render_mirror({platform.capture, platform.environment,
                                                    platform.clock, nullptr, nullptr})});
  const display::DisplayInfo source = desktop_rectangle(*platform.capture);
  display::DisplayInfo target;
  target.right = 320;
  target.bottom = 240;
  const std::size_t api_records = logged("gpu-api").size();
  config::RenderingOptions rendering;
  rendering.high_performance_sampling = true;
  auto started = host.start_renderer(target, source, {}, rendering, [] { return true; });
  ASSERT_FALSE(started) << "Wine's desktop was duplicated";
  const renderer::RendererStartError& error = started.error();
  std::cout << "note: Wine's set-up failure: " << error.message << "\n";
  EXPECT_EQ(error.kind, renderer::RendererStartError::Kind::Failed);
  EXPECT_FALSE(error.cleanup_failure.has_value());

  const std::string no_output = "no DXGI output matches source rectangle (" +
                                std::to_string(source.left) + ", " + std::to_string(source.top) +
                                ")-(" + std::to_string(source.right) + ", " +
                                std::to_string(source.bottom) + ")";
  const std::regex api_failure(R"([A-Za-z0-9_:()]+ failed: HRESULT\(0x[0-9A-F]{8}\))");
  const auto records = logged("gpu-api");
  if (error.message == no_output || error.message.starts_with("No ") ||
      error.message.starts_with("D3D11 returned no ")) {
    EXPECT_EQ(records.size(), api_records) << "a missing output or object is no API failure";
  } else {
    EXPECT_TRUE(std::regex_match(error.message, api_failure)) << error.message;
    ASSERT_EQ(records.size(), api_records + 1);
    EXPECT_EQ(records.back().level, diagnostics::Level::Warn);
    EXPECT_EQ(records.back().message, error.message);
  }

  // The renderer is gone with its window: the only mirror class of this process is free again.
  platform::WindowManager& windows = *platform.window_manager;
  auto module = windows.module_handle();
  ASSERT_TRUE(module);
  const std::string name =
      "ZAVOMirrorWindow-" + std::to_string(platform.environment->process_id()) + "-1";
  auto procedure = [](platform::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return std::intptr_t{0};
  };
  ASSERT_TRUE(windows.register_class({name, 0, procedure, *module}));
  EXPECT_TRUE(windows.unregister_class(name, *module));

  // The sampling default of a group without a choice, probed on the same adapters: one INFO
  // record, after a WARN for each adapter it could not inspect.
  const auto infos = [] {
    std::size_t n = 0;
    for (const auto& record : logged("sampling-default"))
      n += record.level == diagnostics::Level::Info;
    return n;
  };
  const std::size_t before = infos();
  SamplingDefaultCell cell;
  (void)resolve_high_performance_sampling(std::nullopt, *platform.capture, &cell);
  EXPECT_EQ(infos(), before + 1);
  const auto sampling = logged("sampling-default");
  ASSERT_FALSE(sampling.empty());
  std::cout << "note: " << sampling.back().message << "\n";
  EXPECT_TRUE(sampling.back().message.starts_with("high-performance=")) << sampling.back().message;
}

}  // namespace
}  // namespace zavo::gpu_renderer
