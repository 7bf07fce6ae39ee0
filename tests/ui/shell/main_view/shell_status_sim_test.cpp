// The shell on the real controller thread and the simulated machine: the window's run controls
// reach the controller, and its updates come back through the shell's sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "support/log_capture.h"
#include "ui/shell/controller_bench.h"
#include "ui/shell/main_view/start_requests.h"

namespace zavo::ui::shell {
namespace {

using namespace std::chrono_literals;

class ShellOnController : public test::ShellControllerBench {
 protected:
  void SetUp() override {
    config::testing::start_logging();
    start_shell();
  }

  // One stream-only group sized against the first display, shown in the window.
  void show_stream_only_group() {
    controller::request_display_discovery(context.client);
    ASSERT_TRUE(pump_until(
        [&] { return !lock_display_metadata(*context.state.display_metadata)->entries.empty(); }));
    test::show_stream_only_draft(*window, context.state);
  }
};

TEST_F(ShellOnController, AStreamOnlyGroupRunsAndItsStreamingHostIsReady) {
  show_stream_only_group();
  ASSERT_TRUE(window->stream_only_selected());
  window->start_mapping_requested();
  ASSERT_EQ(window->error_text(), "");
  ASSERT_TRUE(pump_until([&] { return !headlines.empty(); }));
  EXPECT_EQ(headlines.front(), controller::Headline::Starting);
  ASSERT_TRUE(pump_until([&] { return window->sunshine_web_ready(); }))
      << window->status_headline() << " / " << window->status_detail() << " / "
      << window->error_text();
  EXPECT_EQ(window->status_headline(), "Running");
  EXPECT_EQ(window->status_detail(), "Mapping is active");
  EXPECT_EQ(window->sunshine_state(), 2);
  EXPECT_NE(window->sunshine_port(), 0);
}

TEST_F(ShellOnController, StopWhileTheStartCreatesTheVirtualDisplayCancelsIt) {
  show_stream_only_group();
  platform::sim::DeviceCreationScript creation;
  creation.delay = 2s;
  displays.set_device_creation(creation);
  // The stop button's handler, the moment the device exists (it touches no window).
  std::atomic<bool> stopped{false};
  machine.clock().on_advance([this, &stopped] {
    if (displays.device_exists() && !stopped.exchange(true)) handle_stop_mapping(context);
  });
  window->start_mapping_requested();
  ASSERT_TRUE(pump_until([&] {
    return stopped && window->status_headline() == "Stopped" && !window->mapping_busy();
  })) << window->status_headline();
  EXPECT_EQ(window->status_detail(), "Ready to start") << "the selected group's, not a prompt";
  EXPECT_FALSE(window->mapping_running());
  EXPECT_EQ(headlines.front(), controller::Headline::Starting);
  EXPECT_EQ(std::count(headlines.begin(), headlines.end(), controller::Headline::Running), 0);
  EXPECT_FALSE(gate_exists());
}

}  // namespace
}  // namespace zavo::ui::shell
