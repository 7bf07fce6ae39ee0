#pragma once
// The shell over the real controller thread on the simulated machine: a streaming host that
// answers at once, the window's handlers, and the controller's updates brought back through the
// shell's sink onto a loop the test turns.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/channel.h"
#include "controller/controller.h"
#include "support/controller_fakes.h"
#include "support/eventually.h"
#include "support/session_fixture.h"
#include "ui/shell/core/update_sink.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/handlers.h"
#include "ui/shell/main_view/display_choices.h"

namespace zavo::ui::shell::test {

// One stream-only group, 1920 x 1080 at 15.6 inches, sized against the first display the state
// knows and shown in `window`.
inline void show_stream_only_draft(QuickAccessWindowModel& window, const PresenterState& state) {
  auto metadata = lock_display_metadata(*state.display_metadata);
  auto drafts = lock_group_drafts(*state.group_drafts);
  GroupDraft draft = default_group_draft(0);
  draft.stream_only = true;
  draft.width_text = "1920";
  draft.height_text = "1080";
  draft.diagonal_text = "15.6";
  draft.reference_source =
      config::ReferenceSource{config::ReferenceSource::Display{metadata->entries[0].id}};
  drafts->drafts = {draft};
  refresh_draft_sizing_requests(drafts->drafts, metadata->entries);
  build_display_choices(window, metadata->entries, drafts->drafts, 0, true);
}

class ShellControllerBench : public ::testing::Test, public mapping::fakes::SessionBench {
 protected:
  // Starts the controller and registers the handlers; a fixture arranges the machine first.
  void start_shell() {
    controller::testing::answer_streaming_host(machine);
    auto started = controller::start_controller(
        sink, controller::ControllerServices{services, desktop.starter(), nullptr});
    ASSERT_TRUE(started) << started.error();
    handle.emplace(std::move(*started));
    context.client = controller::clone_controller_handle(*handle);
    register_ui_handlers(window, context);
    seams->post_tray_status = [this](controller::Headline headline) {
      headlines.push_back(headline);
    };
  }
  void TearDown() override {
    if (handle) controller::shutdown_controller(std::move(*handle));
  }

  // Turns the loop until `done` holds; false after 20 s.
  bool pump_until(const std::function<bool()>& done) {
    using namespace std::chrono_literals;
    return zavo::testing::eventually(
        [&] {
          loop->run_turn();
          return done();
        },
        20s, 2ms);
  }

  controller::testing::FakeDesktop desktop;
  std::shared_ptr<FakeUiLoop> ui_loop = std::make_shared<FakeUiLoop>();
  FakeUiLoop* loop = ui_loop.get();
  std::shared_ptr<QuickAccessWindowModel> window = std::make_shared<QuickAccessWindowModel>();
  WeakWindow weak{window};
  std::pair<Sender<controller::ControllerMessage>, Receiver<controller::ControllerMessage>> unused =
      make_channel<controller::ControllerMessage>();
  UiHandlerContext context{.loop = ui_loop,
                           .client = controller::make_controller_client(unused.first)};
  std::shared_ptr<StatusSeams> seams = std::make_shared<StatusSeams>();
  std::vector<controller::Headline> headlines;  // every status's, in order
  std::shared_ptr<ShellUpdateSink> sink = std::make_shared<ShellUpdateSink>(
      ui_loop, UiSide{.window = weak,
                      .state = context.state,
                      .values = context.values,
                      .tray_status = std::make_shared<TrayStatusCell>(),
                      .loop = ui_loop,
                      .seams = seams});
  std::optional<controller::ControllerHandle> handle;
};

}  // namespace zavo::ui::shell::test
