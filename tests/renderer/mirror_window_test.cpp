// The mirror window and its loop: where the window goes and what it is, the class per window,
// the input mapper around it, WM_CLOSE ending the renderer, a loop that sleeps without
// polling, and the frame accounting.
#include <gtest/gtest.h>

#include "platform/sim/sim_environment.h"
#include "renderer_fixture.h"

namespace zavo::renderer::testing {
namespace {

class MirrorWindowTest : public ::testing::Test, public RendererFixture {
 protected:
  // Captures the draw request, then presents one frame and waits for the stop.
  void capture_requests() {
    mirror = [this](const DrawRequest& request, const std::atomic<bool>& stop,
                    FrameAccounting& accounting) {
      {
        std::lock_guard<std::mutex> held(mutex);
        requests.push_back(request);
      }
      (void)count_presented_frame(accounting);
      while (!stop) std::this_thread::sleep_for(1ms);
      return Status<GpuError>{};
    };
  }
  std::mutex mutex;
  std::vector<DrawRequest> requests;
};

TEST_F(MirrorWindowTest, WindowCoversTheTargetAndDrawsAtItsRefresh) {
  capture_requests();
  const struct {
    std::uint32_t numerator, denominator, millihz;
  } cases[] = {{0, 1, 60000}, {60, 0, 60000}, {60000, 1001, 59940}, {144, 1, 144000}};
  for (const auto& c : cases) {
    target.refresh_numerator = c.numerator;
    target.refresh_denominator = c.denominator;
    auto host = this->host();
    auto handle = start(host);
    ASSERT_TRUE(handle);
    auto shown = windows.windows();
    ASSERT_EQ(shown.size(), 1u);
    const auto& window = shown[0];
    EXPECT_EQ(window.title, "ZAVO");
    EXPECT_EQ(window.style, platform::k_ws_popup);
    EXPECT_EQ(window.ex_style, platform::k_ws_ex_topmost | platform::k_ws_ex_toolwindow |
                                   platform::k_ws_ex_noactivate);
    EXPECT_EQ((std::vector{window.x, window.y, window.width, window.height}),
              (std::vector{1920, 0, 2560, 1440}));
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(drive([&] { return (*handle)->stop(); }));
  }
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].refresh_millihz, cases[i].millihz);
    EXPECT_EQ(requests[i].source, (platform::ScreenRect{4480, 0, 8320, 2160}));
    EXPECT_EQ(requests[i].target_width, 2560u);
    EXPECT_EQ(requests[i].target_height, 1440u);
  }
  // The input mapper came after the window was shown, on its rectangles, and left first.
  EXPECT_TRUE(input.visible_at_install_);
  EXPECT_EQ(input.target_, (input::InputRect{1920, 0, 4480, 1440}));
  EXPECT_EQ(input.source_, (input::InputRect{4480, 0, 8320, 2160}));
  EXPECT_EQ(input.module_, platform::sim::k_sim_module);
  EXPECT_EQ(input.calls().back(), "teardown with window");
}

TEST_F(MirrorWindowTest, EachWindowHasItsOwnClassNamedForTheProcess) {
  platform::sim::SimEnvironment environment(4242, "C:\\Program Files\\ZAVO\\zavo.exe");
  platform.environment = &environment;
  auto host = this->host();
  auto first = start(host);
  auto second = start(host);
  ASSERT_TRUE(first && second);
  auto names = windows.class_names();
  ASSERT_EQ(names.size(), 2u);
  // The number is process-wide: each test process starts it at 1.
  const std::string prefix = "ZAVOMirrorWindow-4242-";
  ASSERT_TRUE(names[0].starts_with(prefix) && names[1].starts_with(prefix));
  const int a = std::stoi(names[0].substr(prefix.size()));
  const int b = std::stoi(names[1].substr(prefix.size()));
  EXPECT_EQ(std::max(a, b), std::min(a, b) + 1);
  EXPECT_TRUE(drive([&] { return (*second)->stop(); }));
  EXPECT_TRUE(drive([&] { return (*first)->stop(); }));
  EXPECT_TRUE(windows.class_names().empty());
}

TEST_F(MirrorWindowTest, CloseDestroysTheWindowAndStopsTheRenderer) {
  auto host = this->host();
  auto handle = start(host);
  ASSERT_TRUE(handle);
  ASSERT_TRUE(windows.inject_close(input.window()));
  // The renderer ends on its own: WM_DESTROY posted the quit, which set the stop flag.
  advance_until([&] { return windows.class_names().empty(); });
  EXPECT_TRUE(windows.windows().empty());
  EXPECT_TRUE(windows.class_names().empty());
  const auto offered = input.offered();
  EXPECT_NE(std::find(offered.begin(), offered.end(), platform::k_wm_close), offered.end());
  EXPECT_NE(std::find(offered.begin(), offered.end(), platform::k_wm_destroy), offered.end());
  EXPECT_TRUE(drive([&] { return (*handle)->stop(); }));  // Stopped: no failure to report
  EXPECT_TRUE(sink.events().empty());
}

TEST_F(MirrorWindowTest, WhatTheInputTeardownLeavesBehindIsTheStopsFailure) {
  const std::string left = "cursor clip release failed: ClipCursor failed: denied";
  const std::string lost = k_device_lost_text;
  const struct {
    const char* name;
    std::optional<GpuError> error;  // after the third frame
    std::string text;
  } cases[] = {{"stopped", std::nullopt, left},
               {"failed", GpuError{GpuError::Kind::DeviceLost, ""}, lost + "; " + left}};
  input.teardown_failure = left;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink heard;
    script = {0s, 60, c.error ? std::optional<std::uint64_t>(3) : std::nullopt,
              c.error.value_or(GpuError{})};
    auto host = this->host();
    auto handle =
        drive([&] { return host.start_for_session(target, source, heard.sink(), {}, cancel); });
    ASSERT_TRUE(handle);
    if (c.error) advance_until([&] { return windows.windows().empty(); });
    auto stopped = drive([&] { return (*handle)->stop(); });
    EXPECT_EQ(stopped ? std::string() : stopped.error(), c.text);
    // The group hears of the renderer's own failure only.
    const std::vector<RendererEvent> expected =
        c.error ? std::vector<RendererEvent>{RendererError{lost}} : std::vector<RendererEvent>{};
    EXPECT_EQ(heard.events(), expected);
  }
}

TEST_F(MirrorWindowTest, AClassTheTeardownLeftRegisteredGoesOnceItsThreadHasEnded) {
  // A window that survived a failed DestroyWindow holds its class until its thread ends; an
  // UnregisterClassW can fail on its own as well. Either way the joiner unregisters it again.
  const platform::sim::FaultOperation failing[] = {platform::sim::k_fault_destroy_window,
                                                   platform::sim::k_fault_unregister_class};
  for (const auto& operation : failing) {
    SCOPED_TRACE(std::string(operation.name()));
    auto host = this->host();
    auto handle = start(host);
    ASSERT_TRUE(handle);
    machine.faults().fail(operation, 1, platform::k_error_access_denied);
    EXPECT_TRUE(drive([&] { return (*handle)->stop(); }));
    EXPECT_TRUE(windows.windows().empty());
    EXPECT_TRUE(windows.class_names().empty());
  }
}

TEST_F(MirrorWindowTest, AnIdleRendererThreadSleepsWithoutPolling) {
  auto host = this->host();
  auto handle = start(host);
  ASSERT_TRUE(handle);
  ASSERT_TRUE(windows.settle());  // the thread in its wait
  const int thread = input.thread_id();
  const long before = zavo::testing::voluntary_context_switches(thread);
  const auto waits = windows.wait_returns();
  std::this_thread::sleep_for(1s);
  EXPECT_GE(before, 0);
  EXPECT_EQ(zavo::testing::voluntary_context_switches(thread), before);
  EXPECT_EQ(windows.wait_returns(), waits);
  EXPECT_TRUE(drive([&] { return (*handle)->stop(); }));
}

TEST(FrameAccountingTest, ReportsTheFirstFrameOnceAndRatesOncePerWindow) {
  platform::sim::Machine machine;
  RecordingSink sink;
  auto [sender, receiver] = make_channel<RendererStartReport>();
  FrameAccounting accounting{0, true, sender, machine.clock().now(), sink.sink(), machine.clock()};
  // `count` frames evenly over `over`, the last one at its end.
  auto frames = [&](int count, platform::Duration over) {
    const platform::Instant begin = machine.clock().now();
    for (int i = 1; i <= count; ++i) {
      machine.clock().advance_to(begin + over * i / count);
      ASSERT_TRUE(count_presented_frame(accounting));
    }
  };
  frames(120, 1s);
  frames(59, 1020ms);
  machine.advance(5s);
  frames(1, 0s);
  EXPECT_EQ(sink.events(),
            (std::vector<RendererEvent>{RendererFrameRate{120}, RendererFrameRate{58},
                                        RendererFrameRate{0}}));
  ASSERT_TRUE(receiver.try_recv());
  EXPECT_FALSE(receiver.try_recv());  // the first frame only

  // The counter saturates instead of wrapping.
  accounting.presented = 4294967295u;
  ASSERT_TRUE(count_presented_frame(accounting));
  EXPECT_EQ(accounting.presented, 4294967295u);
}

TEST(FrameAccountingTest, AFirstFrameNobodyWaitsForCancelsTheMapping) {
  platform::sim::Machine machine;
  auto [sender, receiver] = make_channel<RendererStartReport>();
  { auto gone = std::move(receiver); }
  FrameAccounting accounting{0, true, sender, machine.clock().now(), {}, machine.clock()};
  auto counted = count_presented_frame(accounting);
  ASSERT_FALSE(counted);
  EXPECT_EQ(counted.error(), "mapping start was cancelled");
  EXPECT_TRUE(accounting.first_frame_pending);
}

}  // namespace
}  // namespace zavo::renderer::testing
