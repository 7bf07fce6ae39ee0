// Desktop duplication and presentation on the simulated machine's GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "gpu_renderer/duplication_mirror.h"
#include "gpu_sampling/reference_programs.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_capture.h"
#include "support/log_capture.h"
#include "support/sim/drawing_capture.h"

namespace zavo::gpu_renderer {
namespace {

using namespace std::chrono_literals;
using Kind = renderer::GpuError::Kind;
using platform::sim::SimFrame;

// Each test queues frames on the simulated GPU, adjusts the request and calls run(), which drives
// the real render_mirror on a worker thread. Afterwards the test reads what the GPU recorded:
// presents, trace, pixels and live objects.
class RenderMirrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config::testing::start_logging();
    // The request's source is the second output, exactly, so the search has to go past the first
    // one. It measures 64 × 48, twice the target in each direction.
    gpu.set_outputs({{0, {0, 0, 1920, 1080}}, {0, {1920, 0, 1984, 48}}});
    request.window = 0x1234;
    request.source = {1920, 0, 1984, 48};
    request.target_width = 32;
    request.target_height = 24;
    request.refresh_millihz = 60000;
    // Tests of the quality reduction switch this off before they call run().
    request.rendering.high_performance_sampling = true;
  }

  // Runs the mirror until `done` holds (checked as it goes) or 5 s of real time passed, then
  // stops it.
  Status<renderer::GpuError> run(std::function<bool()> done = [] { return false; }) {
    auto [sender, receiver] = make_channel<renderer::RendererStartReport>();
    renderer::FrameAccounting accounting{0,  true,           sender, machine.clock().now(),
                                         {}, machine.clock()};
    // The worker refers to these locals, so it must be joined before run() returns. The result
    // itself is not atomic: it is read only after the join.
    std::atomic<bool> stop = false;
    std::atomic<bool> finished = false;
    Status<renderer::GpuError> result;
    std::thread worker([&] {
      result = render_mirror(services, request, stop, accounting);
      finished = true;
    });
    // Measured on the real clock, because the simulated one advances at its own pace and could not
    // bound a mirror that hangs.
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    // An early failure ends the wait at once through finished. The condition runs on the test's
    // thread while the mirror is working, about once a millisecond, and the default one never
    // holds, which suits tests that expect a failure.
    while (!finished && !done() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(1ms);
    }
    stop = true;
    worker.join();
    presented = accounting.presented;
    return result;
  }

  // Counts the records of failed GPU calls logged so far, so tests compare it before and after.
  std::size_t warnings() { return config::testing::logged("renderer", "gpu-api").size(); }

  // Order matters from here on: gpu is attached to the machine, and services holds pointers to the
  // machine's parts, to gpu and to both cells. Members are built in this order and destroyed in
  // reverse, so what is pointed to outlives its user.
  platform::sim::Machine machine;
  platform::sim::SimCapture& gpu = platform::sim::attach_drawing_capture(machine);
  SamplingDefaultCell sampling_default;
  gpu_sampling::SamplingShaderCell shaders;
  // The cells belong to the fixture, not to one run, so several runs within a test share them.
  MirrorServices services{&gpu, machine.platform().environment, &machine.clock(), &sampling_default,
                          &shaders};
  renderer::DrawRequest request;
  std::uint32_t presented = 0;
};

TEST_F(RenderMirrorTest, RequestChecksAndTheOutputSearch) {
  // Each change spoils one thing in an otherwise valid request, so the message can only come from
  // that check.
  const struct {
    std::function<void(renderer::DrawRequest&)> change;
    std::string expected;
  } cases[] = {
      {[](auto& r) { r.window = 0; }, "GPU renderer target HWND is null"},
      {[](auto& r) { r.target_height = 0; }, "GPU renderer target dimensions must be non-zero"},
      {[](auto& r) { r.source.right = r.source.left; }, "GPU renderer source rectangle is empty"},
      {[](auto& r) {
         // Moved by one pixel with its size kept. It still overlaps the second output almost
         // entirely, which shows that the rectangles must be equal.
         r.source = {1921, 0, 1985, 48};
       },
       "no DXGI output matches source rectangle (1921, 0)-(1985, 48)"},
  };
  // A refused request is not a failed GPU call, so this count must not move.
  const std::size_t before = warnings();
  for (const auto& c : cases) {
    renderer::DrawRequest changed = request;
    c.change(changed);
    // run() reads the fixture's request, so the changed copy is swapped in for the call and the
    // valid one swapped back before the next case.
    std::swap(changed, request);
    auto result = run();
    std::swap(changed, request);
    ASSERT_FALSE(result) << c.expected;
    EXPECT_EQ(result.error(), (renderer::GpuError{Kind::Other, c.expected}));
  }
  EXPECT_EQ(warnings(), before);
  EXPECT_EQ(gpu.live_objects(), 0u);
}

TEST_F(RenderMirrorTest, FailuresEndTheRendererWithTheirKind) {
  // The returned error and the logged record are listed apart because they can differ: a lost
  // device comes back with an empty message, while the log still names the call and its code.
  const struct {
    platform::sim::FaultOperation operation;
    std::uint32_t code;
    renderer::GpuError expected;
    std::string record;
  } cases[] = {
      {platform::sim::k_capture_duplicate_output,
       0x80070005,
       {Kind::AccessDenied, "IDXGIOutput1::DuplicateOutput failed: HRESULT(0x80070005)"},
       "IDXGIOutput1::DuplicateOutput failed: HRESULT(0x80070005)"},
      {platform::sim::k_capture_acquire_next_frame,
       0x887A0026,
       {Kind::AccessLost, "IDXGIOutputDuplication::AcquireNextFrame failed: HRESULT(0x887A0026)"},
       "IDXGIOutputDuplication::AcquireNextFrame failed: HRESULT(0x887A0026)"},
      {platform::sim::k_capture_present,
       0x887A0005,
       {Kind::DeviceLost, ""},
       "IDXGISwapChain::Present failed: HRESULT(0x887A0005)"},
      // A call that succeeds without its object reports code 0; only the interface queries
      // count it as E_POINTER.
      {platform::sim::k_capture_enum_adapters1,
       0,
       {Kind::Other, "IDXGIFactory1::EnumAdapters1 failed: HRESULT(0x00000000)"},
       "IDXGIFactory1::EnumAdapters1 failed: HRESULT(0x00000000)"},
      {platform::sim::k_capture_enum_outputs,
       0,
       {Kind::Other, "IDXGIAdapter::EnumOutputs failed: HRESULT(0x00000000)"},
       "IDXGIAdapter::EnumOutputs failed: HRESULT(0x00000000)"},
      {platform::sim::k_capture_get_parent,
       0,
       {Kind::Other, "IDXGIAdapter::GetParent(IDXGIFactory2) failed: HRESULT(0x00000000)"},
       "IDXGIAdapter::GetParent(IDXGIFactory2) failed: HRESULT(0x00000000)"},
      {platform::sim::k_capture_query_output1,
       0,
       {Kind::Other, "IDXGIOutput::QueryInterface(IDXGIOutput1) failed: HRESULT(0x80004003)"},
       "IDXGIOutput::QueryInterface(IDXGIOutput1) failed: HRESULT(0x80004003)"},
  };
  for (const auto& c : cases) {
    // Faults stay on the machine between cases, so the previous one is removed before the next is
    // set.
    machine.faults().clear();
    machine.faults().fail(c.operation, 1, c.code);
    // Without a frame there would be nothing to present, and the Present fault would never be met.
    gpu.queue_frame({});
    auto result = run();
    ASSERT_FALSE(result) << c.record;
    EXPECT_EQ(result.error(), c.expected);
    const auto records = config::testing::logged("renderer", "gpu-api");
    ASSERT_FALSE(records.empty()) << c.record;
    // The log keeps the records of earlier cases, so only the newest one is compared.
    EXPECT_EQ(records.back().message, c.record);
    // Wherever the set-up or the loop breaks off, everything created up to that point must have
    // been released.
    EXPECT_EQ(gpu.live_objects(), 0u) << c.record;
  }
}

TEST_F(RenderMirrorTest, UnsupportedFormat) {
  SimFrame frame;
  // The format arrives with the frame, so the refusal comes once a frame has been acquired; its
  // message gives the number in decimal.
  frame.format = 10;
  gpu.queue_frame(frame);
  auto result = run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            (renderer::GpuError{Kind::Other, "unsupported Desktop Duplication texture format 10"}));
}

TEST_F(RenderMirrorTest, StaticRefreshRepresentsAStillDesktop) {
  request.rendering.static_refresh = true;
  // A single frame, after which the desktop stands still. Each further present must therefore come
  // from the static refresh.
  gpu.queue_frame({});
  const platform::Instant start = machine.clock().now();
  // Seven presents are the captured frame and at least six refreshes, enough to average the
  // interval.
  ASSERT_TRUE(run([&] { return gpu.presents().size() >= 7; }));
  const auto presents = gpu.presents();
  ASSERT_GE(presents.size(), 7u);
  // The captured frame is presented with sync interval 1, the refreshes after it with 0.
  EXPECT_EQ(presents[0], "Present 1 0");
  for (std::size_t i = 1; i < presents.size(); ++i) EXPECT_EQ(presents[i], "Present 0 0") << i;
  // About one refresh every 16.7 ms of virtual time.
  const double per_refresh = static_cast<double>((machine.clock().now() - start).count()) / 1e6 /
                             static_cast<double>(presents.size() - 1);
  // The time is taken from before the set-up until after the stop, so it holds more than the
  // refreshes alone. Over six intervals the tolerance leaves room for about 18 ms of that.
  EXPECT_NEAR(per_refresh, 16.7, 3.0);

  request.rendering.static_refresh = false;
  gpu.queue_frame({});
  // The list of presents goes on growing across runs, hence the comparison with its earlier
  // length.
  const std::size_t before = gpu.presents().size();
  const platform::Instant second = machine.clock().now();
  // With the refresh on, one second of virtual time at 60 Hz would have brought about 60 presents.
  ASSERT_TRUE(run([&] { return machine.clock().now() - second > 1s; }));
  EXPECT_EQ(gpu.presents().size(), before + 1) << "a still desktop presents nothing";
}

TEST_F(RenderMirrorTest, PointerOnlyFramesAreNotDrawnAfterTheFirstPresent) {
  SimFrame pointer_only;
  // A present time of 0 says that the desktop picture did not change and only the pointer did.
  pointer_only.last_present_time = 0;
  gpu.queue_frame(pointer_only);  // before any present: drawn
  gpu.queue_frame({});
  gpu.queue_frame(pointer_only);  // after: not drawn
  // Waiting for the second present would stop too early to notice a wrong third one, so the run
  // goes on to one second of virtual time.
  ASSERT_TRUE(run([&] { return machine.clock().now() > platform::Instant(1s); }));
  // The first pointer-only frame is drawn because nothing has been shown yet, and the ordinary
  // frame always counts; the last one adds no present.
  EXPECT_EQ(gpu.presents().size(), 2u);
}

TEST_F(RenderMirrorTest, MirrorShowsTheTestPattern) {
  // Pass-through at equal sizes; the half-size area average otherwise.
  request.target_width = 64;
  request.target_height = 48;
  gpu.queue_frame({});
  ASSERT_TRUE(run([&] { return !gpu.presents().empty(); }));
  const auto same = gpu.presented_pixels();
  ASSERT_EQ(same.size(), 64u * 48u);
  // Red rises from left to right and green from top to bottom, both from 0 to 1, and blue is full
  // on every eighth row. Column 32 of row 24 gives 32 / 63, 24 / 47 and 1.
  auto pattern = [](std::uint32_t x, std::uint32_t y) {
    return std::array<float, 4>{x / 63.0f, y / 47.0f, y % 8 == 0 ? 1.0f : 0.0f, 1.0f};
  };
  // Four corners and a point near the middle are enough to show a flipped, shifted or wrongly
  // scaled picture.
  for (auto [x, y] : {std::pair{0u, 0u}, {63u, 0u}, {0u, 47u}, {63u, 47u}, {32u, 24u}}) {
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(same[y * 64 + x][c], pattern(x, y)[c], 0.5f / 255) << x << "," << y;
  }
}

// The quality reduction worked out here from the programs' CPU form: defringe into an 8-bit
// picture at the source size, horizontal into a float picture of target width, vertical into
// the 8-bit target. Every pass sees the frame's sizes as its parameters.
std::vector<std::array<float, 4>> reduce_for_quality(
    const std::vector<std::array<float, 4>>& source, int source_width, int source_height,
    int target_width, int target_height) {
  // What storing in an 8-bit texture does to a colour: clamp to 0 to 1, then round to the nearest
  // of 256 steps. 0.5 becomes 127.5, rounded to 128 / 255.
  const auto unorm8 = [](std::array<float, 4> t) {
    for (float& c : t) c = std::round(std::clamp(c, 0.0f, 1.0f) * 255.0f) / 255.0f;
    return t;
  };
  const auto pass = [&](const char* entry, const std::vector<std::array<float, 4>>& input,
                        int input_width, int input_height, int width, int height, bool eight_bit) {
    const platform::ReferenceTexture texture{input_width, input_height, input.data()};
    std::vector<std::array<float, 4>> out;
    // Rows are appended top to bottom, so pixel (x, y) lies at y × width + x, the index the next
    // pass and the test rely on.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        platform::ReferencePixel pixel;
        // Shading happens at pixel centres: the first column of a 32-pixel row has position 0.5
        // and u = 0.5 / 32 = 0.015625.
        pixel.position = {x + 0.5f, y + 0.5f, 0, 1};
        pixel.uv = {(x + 0.5f) / width, (y + 0.5f) / height};
        pixel.constants = {static_cast<float>(source_width), static_cast<float>(source_height),
                           static_cast<float>(target_width), static_cast<float>(target_height)};
        const auto shaded =
            gpu_sampling::sampling_reference_programs().shade(entry, pixel, texture);
        // Rounding after the pass, not at the end, matters because the next pass reads the rounded
        // values.
        out.push_back(eight_bit ? unorm8(shaded) : shaded);
      }
    }
    return out;
  };
  const auto defringed =
      pass("defringe_main", source, source_width, source_height, source_width, source_height, true);
  // Only the width shrinks here, from 64 × 48 to 32 × 48 in the test below. The values stay
  // unclamped floats, so the vertical pass gets them at full precision.
  const auto horizontal = pass("horizontal_main", defringed, source_width, source_height,
                               target_width, source_height, false);
  return pass("vertical_main", horizontal, target_width, source_height, target_width, target_height,
              true);
}

TEST_F(RenderMirrorTest, QualityModeDrawsThroughTheRetainedTarget) {
  request.rendering.high_performance_sampling = false;
  gpu.queue_frame({});
  ASSERT_TRUE(run([&] { return !gpu.presents().empty(); }));
  const auto trace = gpu.trace();
  // The vertical pass belongs to the quality reduction, so its presence shows that this way was
  // taken.
  EXPECT_NE(std::ranges::find(trace, std::string("PSSetShader vertical_main")), trace.end());
  const auto mirrored = gpu.presented_pixels();
  ASSERT_EQ(mirrored.size(), 32u * 24u);
  EXPECT_EQ(gpu.live_objects(), 0u);

  // The sim's test pattern at 64 × 48, as the duplication hands it over in 8 bits.
  std::vector<std::array<float, 4>> pattern;
  // Rounded to 8 bits before the reduction, since the reference must start from the same values as
  // the shaders. Blue is 0 or 1 and needs no rounding.
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      pattern.push_back({std::round(x / 63.0f * 255.0f) / 255.0f,
                         std::round(y / 47.0f * 255.0f) / 255.0f, y % 8 == 0 ? 1.0f : 0.0f, 1.0f});
    }
  }
  const auto expected = reduce_for_quality(pattern, 64, 48, 32, 24);
  for (auto [x, y] : {std::pair{0u, 0u}, {31u, 0u}, {0u, 23u}, {31u, 23u}, {16u, 12u}}) {
    // Alpha is compared too. Half an 8-bit step is allowed, so a pixel that lands on the
    // neighbouring step fails.
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(mirrored[y * 32 + x][c], expected[y * 32 + x][c], 0.5f / 255)
          << x << "," << y << " [" << c << "]";
    }
  }
}

// 16-byte dirty rectangle records.
std::vector<std::uint8_t> dirty(std::vector<platform::ScreenRect> rects) {
  // The same layout that the frame's metadata carries: four 32-bit edges for each rectangle,
  // without a header. No rectangles give no bytes, and memcpy is then not called.
  std::vector<std::uint8_t> bytes(rects.size() * 16);
  if (!rects.empty()) std::memcpy(bytes.data(), rects.data(), bytes.size());
  return bytes;
}

TEST_F(RenderMirrorTest, DirtyFramesAreCopiedByRectangleAndCountedEveryTenSeconds) {
  // Has to be in place before run(), because the renderer finds it through the environment in
  // services.
  machine.set_variable("ZAVO_RENDER_COPY_MODE", " Dirty ");
  request.rendering.high_performance_sampling = false;
  const std::size_t before = config::testing::logged("renderer", "dirty-copy-stats").size();
  SimFrame second;
  // 8 × 8 = 64 of the frame's 3072 pixels, far below half, so it is copied as a rectangle. The
  // first frame, without earlier contents to build on, is the whole copy in the report.
  second.dirty_rects = dirty({{0, 0, 8, 8}});
  SimFrame third;
  third.dirty_rects = dirty({{8, 8, 16, 16}});
  gpu.queue_frame({});
  gpu.queue_frame(second);
  const platform::Instant start = machine.clock().now();
  bool queued = false;
  // The condition also drives the test. Once more than ten seconds of virtual time have passed it
  // queues the third frame, a single time although it is called again and again, so that this
  // frame falls into the first report. It holds as soon as that report is logged.
  ASSERT_TRUE(run([&] {
    if (!queued && machine.clock().now() - start > 10s) {
      gpu.queue_frame(third);
      queued = true;
    }
    return config::testing::logged("renderer", "dirty-copy-stats").size() > before;
  }));
  const auto records = config::testing::logged("renderer", "dirty-copy-stats");
  ASSERT_EQ(records.size(), before + 1);
  // (3072 + 64 + 64) × 100 ÷ (3 × 64 × 48)
  EXPECT_EQ(records.back().message, "frames=3 partial=2 full_fallbacks=1 rects=2 copied=34.72%");
  const auto trace = gpu.trace();
  // Exactly one copy for each rectangle: the third frame must not copy the second frame's region
  // again.
  EXPECT_EQ(std::ranges::count(trace, std::string("CopySubresourceRegion 0,0-8,8")), 1);
  EXPECT_EQ(std::ranges::count(trace, std::string("CopySubresourceRegion 8,8-16,16")), 1);
}

TEST_F(RenderMirrorTest, ResizedDisplayIsCopiedWholeIntoANewSourceTexture) {
  request.rendering.high_performance_sampling = false;
  SimFrame resized;
  resized.width = 48;
  resized.height = 32;
  // 16 of 1536 pixels would not call for a whole copy by their area, so only the new size can be
  // the reason for one.
  resized.dirty_rects = dirty({{0, 0, 4, 4}});
  gpu.queue_frame({});
  gpu.queue_frame(resized);
  ASSERT_TRUE(run([&] { return gpu.presents().size() >= 2; }));
  const auto trace = gpu.trace();
  EXPECT_EQ(std::ranges::count(trace, std::string("CopySubresourceRegion 0,0-4,4")), 0);
  // Two whole copies; with the regions unknown both frames are drawn straight into the back
  // buffer, so no retained picture is copied.
  EXPECT_EQ(std::ranges::count(trace, std::string("CopyResource")), 2);
  // Includes the source texture of the old size, which the resize replaced.
  EXPECT_EQ(gpu.live_objects(), 0u);
}

}  // namespace
}  // namespace zavo::gpu_renderer
