// The duplicating renderer started through the renderer host on the program's own platform,
// under Wine on a virtual display. The Capture family must find the adapter and output that
// plain DXGI calls find, and the set-up must get as far as duplicating that output: Wine's
// desktop cannot be duplicated (it answers E_NOTIMPL there), so the start fails at that call or
// a later one, and the host must give that call's text, log the failed API call once (a missing
// object is not an API failure and logs nothing) and stop the renderer cleanly. The sampling
// probe runs on the same adapters and lists them. Without a display the test is skipped.
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <regex>
#include <string>

#include "base/text.h"
#include "diagnostics/startup.h"
#include "diagnostics/writer.h"
#include "gpu_renderer/duplication_mirror.h"
#include "gpu_renderer/sampling_default.h"
#include "input/mirror_input.h"
#include "platform/platform.h"
#include "platform/window_manager.h"
#include "renderer/mirror_host.h"
#include "support/duplication_reach.h"
#include "support/win32/dxgi_reference.h"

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

// The first output's desktop rectangle and its adapter's description, as the Capture family
// finds them.
struct FoundOutput {
  platform::ScreenRect rect;
  std::u16string adapter;
};
std::optional<FoundOutput> first_output(platform::Capture& c) {
  auto factory = c.create_dxgi_factory1();
  if (!factory || *factory == 0) return std::nullopt;
  platform::GpuObject f(c, *factory);
  auto adapter = c.enum_adapters1(f.get(), 0);
  if (!adapter || *adapter == 0) return std::nullopt;
  platform::GpuObject a(c, *adapter);
  auto desc = c.adapter_desc1(a.get());
  auto output = c.enum_outputs(a.get(), 0);
  if (!desc || !output || *output == 0) return std::nullopt;
  platform::GpuObject o(c, *output);
  auto rect = c.output_desktop_coordinates(o.get());
  if (!rect) return std::nullopt;
  FoundOutput found{*rect, {}};
  for (char16_t unit : desc->description) {
    if (unit == 0) break;
    found.adapter.push_back(unit);
  }
  return found;
}

TEST(MirrorHostOnWine, SetUpReachesTheDuplicationAndAFailureStopsCleanly) {
  const test::win32::PlainOutputs plain = test::win32::plain_dxgi_outputs();
  if (plain.outputs.empty()) {
    GTEST_SKIP() << "plain DXGI finds no output (" << plain.adapters << " adapters"
                 << (plain.failure.empty() ? "" : "; " + plain.failure)
                 << "): Wine has no display here";
  }
  platform::Platform& platform = platform::default_platform();
  ASSERT_NE(platform.capture, nullptr);
  auto log = diagnostics::init_diagnostics(platform);
  ASSERT_TRUE(log) << log.error();

  // The family sees what the system shows.
  const test::win32::PlainOutput& expected = plain.outputs[0];
  const platform::ScreenRect rect{expected.left, expected.top, expected.right, expected.bottom};
  const std::optional<FoundOutput> found = first_output(*platform.capture);
  EXPECT_TRUE(found) << "the Capture family finds no output where plain DXGI finds "
                     << plain.outputs.size();
  if (found) {
    EXPECT_EQ(found->adapter, expected.adapter);
    EXPECT_EQ(found->rect, rect);
  }

  renderer::MirrorRendererHost host(
      renderer::RendererServices{&platform, &input::inactive_mirror_input(),
                                 gpu_render_mirror({platform.capture, platform.environment,
                                                    platform.clock, nullptr, nullptr})});
  display::DisplayInfo source;
  source.left = rect.left;
  source.top = rect.top;
  source.right = rect.right;
  source.bottom = rect.bottom;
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
  EXPECT_FALSE(zavo::testing::before_duplication(error.message))
      << "the set-up stopped before it duplicated the output: " << error.message;
  EXPECT_EQ(error.kind, renderer::RendererStartError::Kind::Failed);
  EXPECT_FALSE(error.cleanup_failure.has_value());

  const std::regex api_failure(R"([A-Za-z0-9_:()]+ failed: HRESULT\(0x[0-9A-F]{8}\))");
  const auto records = logged("gpu-api");
  if (error.message.starts_with("No ") || error.message.starts_with("D3D11 returned no ")) {
    EXPECT_EQ(records.size(), api_records) << "a missing object is no API failure";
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
      "ZAVOMirrorWindow-" + to_decimal(platform.environment->process_id()) + "-1";
  auto procedure = [](platform::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return std::intptr_t{0};
  };
  ASSERT_TRUE(windows.register_class({name, 0, procedure, *module}));
  EXPECT_TRUE(windows.unregister_class(name, *module));

  // The sampling default of a group without a choice, probed on the same adapters: one INFO
  // record that lists them, after a WARN for each adapter it could not inspect.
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
  const std::string& probed = sampling.back().message;
  EXPECT_TRUE(probed.starts_with("high-performance=")) << probed;
  EXPECT_EQ(probed.find("probe failed"), std::string::npos) << probed;
  EXPECT_NE(probed.find(utf16_to_utf8(expected.adapter) + ": software="), std::string::npos)
      << probed;
}

}  // namespace
}  // namespace zavo::gpu_renderer
