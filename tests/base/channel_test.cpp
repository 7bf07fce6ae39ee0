/*
 * Checks a channel from both ends: values sent from one or more threads, and what the receiver is
 * told when none is waiting or all senders are gone. Each test makes its own channel and, to make
 * one side go away, moves that handle into a local that dies at once.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/error_of.h"

namespace zavo {
namespace {

using namespace std::chrono_literals;

TEST(Channel, ValuesArriveInOrderFromEverySender) {
  auto [sender, receiver] = make_channel<int>();
  Sender<int> copy = sender;
  std::thread other([copy] {
    for (int i = 0; i < 100; ++i) copy.send(i);
  });
  // Joining first puts 0 to 99 in the queue before 100 is sent; without it 100 could arrive among
  // them.
  other.join();
  sender.send(100);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(receiver.recv(), i);
}

TEST(Channel, TellsAllSendersGoneFromNothingYet) {
  auto [sender, receiver] = make_channel<std::string>();
  EXPECT_EQ(error_of(receiver.try_recv()), RecvError::Empty);
  EXPECT_EQ(error_of(receiver.recv_for(10ms)), RecvError::Timeout);
  sender.send("last words");
  { auto gone = std::move(sender); }
  // What was sent before the last sender went is still delivered, then the end is reported.
  EXPECT_EQ(receiver.recv_for(10ms), "last words");
  EXPECT_EQ(error_of(receiver.try_recv()), RecvError::Disconnected);
  EXPECT_EQ(error_of(receiver.recv_for(10ms)), RecvError::Disconnected);
  EXPECT_EQ(error_of(receiver.recv()), RecvError::Disconnected);
}

TEST(Channel, ABlockedReceiverWakesWhenTheLastSenderGoes) {
  auto [sender, receiver] = make_channel<int>();
  // The closure now owns the only sender, so the channel ends when `gone` is destroyed.
  std::thread dropper([s = std::move(sender)]() mutable {
    // The pause lets recv block first; the result is the same if it has not.
    std::this_thread::sleep_for(20ms);
    auto gone = std::move(s);
  });
  EXPECT_EQ(error_of(receiver.recv()), RecvError::Disconnected);
  dropper.join();
}

TEST(Channel, SendingToADroppedReceiverFails) {
  auto [sender, receiver] = make_channel<int>();
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(sender.send(1));
}

}  // namespace
}  // namespace zavo
