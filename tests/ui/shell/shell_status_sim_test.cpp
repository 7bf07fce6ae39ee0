// The shell on the real controller thread and the simulated machine: the window's run controls
// reach the controller, and its updates come back through the shell's sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "support/controller_fakes.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/session_fixture.h"
#include "ui/shell/display_choices.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/form_values.h"
#include "ui/shell/handlers.h"
#include "ui/shell/start_requests.h"
#include "ui/shell/update_sink.h"

namespace zavo::ui::shell {
namespace {

using namespace std::chrono_literals;
using controller::testing::FakeDesktop;

// Runs the registered handlers on the test's own thread against a started controller: commands
// leave through context.client, and updates return through sink, which is built on the fake loop.
// A test therefore turns the loop with pump_until before it expects the window or headlines to
// change.
class ShellOnController : public ::testing::Test, public mapping::fakes::SessionBench {
 protected:
  void SetUp() override {
    config::testing::start_logging();
    controller::testing::answer_streaming_host(machine);
    auto started = controller::start_controller(
        sink, controller::ControllerServices{services, desktop.starter(), nullptr});
    // A failed assertion returns from SetUp with handle still empty, which is why TearDown tests
    // it before shutting down.
    ASSERT_TRUE(started) << started.error();
    handle.emplace(std::move(*started));
    // Replaces the placeholder client before the handlers are registered, so that run commands go
    // to the started controller and not into the unused channel.
    context.client = controller::clone_controller_handle(*handle);
    register_ui_handlers(window, context);
    // The sink was built earlier but holds the same StatusSeams object, so a callback set here
    // still reaches it.
    seams->post_tray_status = [this](controller::Headline headline) {
      headlines.push_back(headline);
    };
  }
  void TearDown() override {
    if (handle) controller::shutdown_controller(std::move(*handle));
  }

  // Turns the loop until `done` holds; false after 20 s.
  bool pump_until(const std::function<bool()>& done) {
    return zavo::testing::eventually(
        [&] {
          // Turning before checking lets a condition met by this turn's work end the wait at once.
          loop->run_turn();
          return done();
        },
        20s, 2ms);
  }

  // One stream-only group sized against the first display, shown in the window.
  void show_stream_only_group() {
    controller::request_display_discovery(context.client);
    // Discovery is answered later, through the loop. The lock lasts only for one check, so it is
    // not held while the loop turns.
    ASSERT_TRUE(pump_until(
        [&] { return !lock_display_metadata(*context.state.display_metadata)->entries.empty(); }));
    // Both locks stay held to the end of the helper, since the sizing refresh and the window's
    // choices read the two lists together.
    auto metadata = lock_display_metadata(*context.state.display_metadata);
    auto drafts = lock_group_drafts(*context.state.group_drafts);
    GroupDraft draft = default_group_draft(0);
    draft.stream_only = true;
    draft.width_text = "1920";
    draft.height_text = "1080";
    draft.diagonal_text = "15.6";
    // Index 0 is valid because the wait above ended only once entries was non-empty.
    draft.reference_source =
        config::ReferenceSource{config::ReferenceSource::Display{metadata->entries[0].id}};
    drafts->drafts = {draft};
    refresh_draft_sizing_requests(drafts->drafts, metadata->entries);
    build_display_choices(*window, metadata->entries, drafts->drafts, 0, true);
  }

  FakeDesktop desktop;
  std::shared_ptr<test::FakeUiLoop> ui_loop = std::make_shared<test::FakeUiLoop>();
  // Initialised from ui_loop, so it must stay declared after it; ui_loop keeps the ownership.
  test::FakeUiLoop* loop = ui_loop.get();
  std::shared_ptr<QuickAccessWindowModel> window = std::make_shared<QuickAccessWindowModel>();
  std::pair<Sender<controller::ControllerMessage>, Receiver<controller::ControllerMessage>> unused =
      make_channel<controller::ControllerMessage>();
  UiHandlerContext context{.loop = ui_loop,
                           .client = controller::make_controller_client(unused.first)};
  std::shared_ptr<StatusSeams> seams = std::make_shared<StatusSeams>();
  std::vector<controller::Headline> headlines;  // every status's, in order
  // Takes the loop, window, context and seams as they are initialised above, so it has to be
  // declared after them.
  std::shared_ptr<ShellUpdateSink> sink = std::make_shared<ShellUpdateSink>(
      ui_loop, UiSide{.window = WeakWindow(window),
                      .state = context.state,
                      .values = context.values,
                      .tray_status = std::make_shared<TrayStatusCell>(),
                      .loop = ui_loop,
                      .seams = seams});
  std::optional<controller::ControllerHandle> handle;
};

TEST_F(ShellOnController, AStreamOnlyGroupRunsAndItsStreamingHostIsReady) {
  show_stream_only_group();
  ASSERT_TRUE(window->stream_only_selected());
  window->start_mapping_requested();
  // Checked before any loop turn, so a start refused on the spot shows its message instead of a 20
  // s timeout.
  ASSERT_EQ(window->error_text(), "");
  ASSERT_TRUE(pump_until([&] { return !headlines.empty(); }));
  // The list keeps every headline in order, so Starting is found even if the window has already
  // moved on.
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
  // The delay has to be in place before the start is requested, or the device would be created
  // without it.
  platform::sim::DeviceCreationScript creation;
  creation.delay = 2s;
  displays.set_device_creation(creation);
  // The stop button's handler, the moment the device exists (it touches no window).
  std::atomic<bool> stopped{false};
  machine.clock().on_advance([this, &stopped] {
    // The exchange returns false only the first time, so later clock advances send no second
    // cancel; while no device exists it is not reached and stopped stays false.
    if (displays.device_exists() && !stopped.exchange(true)) handle_cancel_startup(context);
  });
  window->start_mapping_requested();
  ASSERT_TRUE(pump_until([&] {
    // Requiring stopped keeps a "Stopped" headline shown before the cancel from ending the wait
    // early.
    return stopped && window->status_headline() == "Stopped" && !window->mapping_busy();
  })) << window->status_headline();
  EXPECT_EQ(window->status_detail(), "Choose a display to start");
  EXPECT_FALSE(window->mapping_running());
  EXPECT_EQ(headlines.front(), controller::Headline::Starting);
  // Counting over the whole record catches even a brief Running that the final window state would
  // no longer show.
  EXPECT_EQ(std::count(headlines.begin(), headlines.end(), controller::Headline::Running), 0);
  EXPECT_FALSE(gate_exists());
}

}  // namespace
}  // namespace zavo::ui::shell
