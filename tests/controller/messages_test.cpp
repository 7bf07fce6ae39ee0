// The controller's channel vocabulary as the UI side uses it: start tokens and their registry,
// the command senders, and the shell's shutdown.
#include <gtest/gtest.h>

#include <stdexcept>

#include "controller/messages.h"

namespace zavo::controller {
namespace {

// Drives the client functions without a controller: the fixture holds both ends of the channel, so
// a test sends through the client and then reads what a controller would receive. Start and
// restart commands carry a cancel token that the client's registry also tracks, which lets a test
// cancel through the client and see the effect on the token it took from the message. The registry
// does not keep tokens alive, and its size can include dropped ones until it is next touched. The
// last test gives the receiver to a real thread and checks what that thread sees at shutdown.
class ControllerClientTest : public ::testing::Test {
 protected:
  // Takes exactly one message, in sending order, without waiting. An empty channel fails the test
  // and yields a default command, so the caller can go on.
  ControllerCommand next_command() {
    auto message = receiver.try_recv();
    EXPECT_TRUE(message);
    if (!message) return {};
    EXPECT_TRUE(std::holds_alternative<ControllerCommand>(message->value));
    return std::get<ControllerCommand>(std::move(message->value));
  }
  std::shared_ptr<StartupCancel> next_start_token() {
    auto command = next_command();
    auto* start = std::get_if<ControllerCommand::Start>(&command.value);
    EXPECT_TRUE(start);
    if (!start) return nullptr;
    EXPECT_EQ(start->reason, StartReason::start());
    return start->cancel;
  }

  // Must stay declared ahead of the two members below, which are initialised from it.
  std::pair<ControllerSender, Receiver<ControllerMessage>> channel =
      make_channel<ControllerMessage>();
  Receiver<ControllerMessage>& receiver = channel.second;
  ControllerClient client = make_controller_client(channel.first);
};

TEST_F(ControllerClientTest, EachStartCarriesItsOwnTokenAndCancellingReachesBoth) {
  request_start(client, {});
  request_start(client, {});
  auto first = next_start_token();
  auto second = next_start_token();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_FALSE(first->is_cancelled() || second->is_cancelled());
  cancel_pending_startups(client);
  EXPECT_TRUE(first->is_cancelled());
  EXPECT_TRUE(second->is_cancelled());
  // Cancelled tokens stay registered while they live.
  EXPECT_EQ(client.registry->size(), 2u);
}

TEST_F(ControllerClientTest, StartAfterTheStopFlagIsBornCancelled) {
  // Sets the flag directly, with no stop command, so the token's state can come only from the
  // flag.
  client.stop->store(true);
  request_start(client, {mapping::MappingGroupRequest{}});
  auto token = next_start_token();
  ASSERT_TRUE(token);
  EXPECT_TRUE(token->is_cancelled());
}

TEST_F(ControllerClientTest, DroppedTokensLeaveTheRegistryWhenItIsNextTouched) {
  cancel_pending_startups(client);  // nothing registered: nothing happens
  auto kept = register_startup(client);
  register_startup(client);  // dropped at once
  // The dropped token still counts, since nothing has touched the registry after it was added.
  EXPECT_EQ(client.registry->size(), 2u);
  cancel_pending_startups(client);
  EXPECT_EQ(client.registry->size(), 1u);
  EXPECT_TRUE(kept->is_cancelled());
  kept.reset();
  auto fresh = register_startup(client);
  // Registering swept out the token just reset and added the new one: 1 - 1 + 1 = 1.
  EXPECT_EQ(client.registry->size(), 1u);
  EXPECT_FALSE(fresh->is_cancelled());
}

TEST_F(ControllerClientTest, StopCancelsPendingStartsBeforeItIsSent) {
  auto pending = register_startup(client);
  request_stop(client);
  EXPECT_TRUE(pending->is_cancelled());
  EXPECT_TRUE(std::holds_alternative<ControllerCommand::Stop>(next_command().value));

  // A stop cancels the starts pending at that moment and no later ones, so the restart's token
  // below begins uncancelled.
  request_restart(client);
  request_display_discovery(client);
  auto restart = next_command();
  ASSERT_TRUE(std::holds_alternative<ControllerCommand::Restart>(restart.value));
  auto token = std::get<ControllerCommand::Restart>(restart.value).cancel;
  ASSERT_TRUE(token);
  EXPECT_FALSE(token->is_cancelled());
  cancel_pending_startups(client);
  EXPECT_TRUE(token->is_cancelled());
  EXPECT_TRUE(std::holds_alternative<ControllerCommand::RefreshDisplays>(next_command().value));
}

TEST_F(ControllerClientTest, SendersToAnEndedControllerDropTheirMessages) {
  { auto gone = std::move(channel.second); }
  // The receiver was moved out and destroyed above, so next_command() cannot be used from here on.
  request_start(client, {});
  request_display_discovery(client);
  request_stop(client);
  request_restart(client);
  EXPECT_EQ(client.registry->size(), 1u);  // the restart token, already dropped by the send
}

TEST(ShutdownController, FlagsCancelsSendsAndJoinsInThatOrder) {
  auto [sender, receiver] = make_channel<ControllerMessage>();
  ControllerHandle handle{make_controller_client(sender), {}};
  auto pending = register_startup(handle.client);
  // Copied out because the handle is moved away before the thread reads the flag.
  auto stop = handle.client.stop;
  struct Seen {
    bool shutdown = false, stop_flag = false, cancelled = false;
  };
  // Written by the thread and read by the test without a lock, which holds because
  // shutdown_controller joins the thread first.
  auto seen = std::make_shared<Seen>();
  auto thread = platform::NamedThread::spawn(
      "zavo-test-controller",
      [seen, stop, pending,
       receiver = std::make_shared<Receiver<ControllerMessage>>(std::move(receiver))] {
        // The test's own sender stays open, so the loop ends through the Shutdown command and not
        // through a closed channel; without that command the join would wait forever.
        while (auto message = receiver->recv()) {
          auto* command = std::get_if<ControllerCommand>(&message->value);
          if (command && std::holds_alternative<ControllerCommand::Shutdown>(command->value)) {
            *seen = {true, stop->load(), pending->is_cancelled()};
            throw std::runtime_error("ends badly");  // ignored by the shell
          }
        }
      });
  ASSERT_TRUE(thread);
  handle.thread = std::move(*thread);
  // Taken before the handle is moved; it shares the stop flag, which is why it still notices the
  // shutdown afterwards.
  ControllerClient copy = clone_controller_handle(handle);
  shutdown_controller(std::move(handle));
  EXPECT_TRUE(seen->shutdown);
  EXPECT_TRUE(seen->stop_flag);
  EXPECT_TRUE(seen->cancelled);
  // A UI handler's copy now registers only cancelled starts.
  EXPECT_TRUE(register_startup(copy)->is_cancelled());
}

}  // namespace
}  // namespace zavo::controller
