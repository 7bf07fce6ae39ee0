#pragma once
// What a shell handler test starts from: the simulated machine the profile store and the
// overrides file live on, the loop the test turns, the window model, the controller's command
// channel and the handlers' context over them. A test's fixture derives from it and fills in the
// context's seams before it registers the handlers.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "controller/messages.h"
#include "platform/sim/machine.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/context.h"
#include "ui/shell/fake_ui_loop.h"

namespace zavo::ui::shell::test {

// Asks for a shell that is handed no machine, as the drafts' and the main view's tests want: its
// handlers then reach neither a profile store nor an overrides file.
struct WithoutMachine {};
inline constexpr WithoutMachine without_machine{};

struct ShellDesk {
  ShellDesk() = default;
  explicit ShellDesk(WithoutMachine) { context.platform = nullptr; }

  // The commands sent to the controller since the last call, taken off the channel.
  std::vector<controller::ControllerCommand> sent() {
    std::vector<controller::ControllerCommand> out;
    while (auto message = commands.second.try_recv()) {
      out.push_back(std::get<controller::ControllerCommand>(message->value));
    }
    return out;
  }

  platform::sim::Machine machine;
  std::shared_ptr<FakeUiLoop> loop = std::make_shared<FakeUiLoop>();
  std::shared_ptr<QuickAccessWindowModel> window = std::make_shared<QuickAccessWindowModel>();
  std::pair<Sender<controller::ControllerMessage>, Receiver<controller::ControllerMessage>>
      commands = make_channel<controller::ControllerMessage>();
  UiHandlerContext context{.loop = loop,
                           .platform = &machine.platform(),
                           .client = controller::make_controller_client(commands.first)};
};

// The profile section's busy flag after a success: still set just before 800 ms, clear at
// 800 ms.
inline void expect_delayed_release(ShellDesk& shell) {
  using namespace std::chrono_literals;
  EXPECT_TRUE(shell.window->profile_action_busy());
  shell.loop->advance(799ms);
  shell.loop->run_turn();
  EXPECT_TRUE(shell.window->profile_action_busy());
  shell.loop->advance(1ms);
  shell.loop->run_turn();
  EXPECT_FALSE(shell.window->profile_action_busy());
}

}  // namespace zavo::ui::shell::test
