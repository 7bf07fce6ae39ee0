// Clock and Environment as every backend gives them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "backends.h"
#include "base/channel.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "support/error_of.h"

namespace zavo::platform::testing {
namespace {

using namespace std::chrono_literals;

// Each test gets its own backend from SetUp, so the references given by clock() and environment()
// end with that test.
class ClockEnvironmentContract : public ::testing::TestWithParam<BackendKind> {
 protected:
  void SetUp() override { backend_ = make_backend(GetParam()); }
  Clock& clock() { return *backend_->platform().clock; }
  Environment& environment() { return *backend_->platform().environment; }
  std::unique_ptr<Backend> backend_;
};

TEST_P(ClockEnvironmentContract, SleepMovesBothClocksForward) {
  Instant start = clock().now();
  std::uint64_t wall = clock().system_time();
  EXPECT_GT(wall, 132223104000000000u);  // after 2020-01-01
  clock().sleep(20ms);
  // A sleep may run over but must not end early, so only the lower bound is checked.
  EXPECT_GE(clock().now() - start, 20ms);
  EXPECT_GE(clock().system_time(), wall);
  clock().sleep_until(clock().now() - 1s);  // a deadline already passed returns at once
}

TEST_P(ClockEnvironmentContract, WaitUntilEndsWhenReadyOrAtTheDeadline) {
  std::mutex mutex;
  std::condition_variable changed;
  bool flag = false;
  std::unique_lock<std::mutex> held(mutex);
  const auto far = 1h;

  Instant start = clock().now();
  // The lock is held on entry. A condition that is already true returns at once, long before the
  // hour is up.
  EXPECT_TRUE(clock().wait_until(held, changed, start + far, [] { return true; }));
  EXPECT_LT(clock().now() - start, far);

  const Instant deadline = clock().now() + 30ms;
  // Nothing sets flag yet, so only the deadline can end this wait, and the result is the false
  // condition.
  EXPECT_FALSE(clock().wait_until(held, changed, deadline, [&] { return flag; }));
  EXPECT_GE(clock().now(), deadline);

  // From here the wake comes from a thread sleeping in real time. A clock that moved on by itself
  // could reach the deadline first.
  backend_->stop_auto_advance();
  std::thread notifier([&] {
    std::this_thread::sleep_for(10ms);
    // The test thread holds this mutex until wait_until lets go of it, so the flag cannot change
    // between the check and the sleep, and the notification is not lost.
    std::lock_guard<std::mutex> setting(mutex);
    flag = true;
    changed.notify_all();
  });
  start = clock().now();
  EXPECT_TRUE(clock().wait_until(held, changed, start + far, [&] { return flag; }));
  EXPECT_LT(clock().now() - start, far);
  // Had the wait ended early, the notifier could still need the mutex, and joining it with the
  // lock held would hang.
  held.unlock();
  notifier.join();
}

TEST_P(ClockEnvironmentContract, ChannelReceivesThroughTheClock) {
  auto [sender, receiver] = make_channel<int>();
  sender.send(7);
  EXPECT_EQ(receiver.recv_until(clock(), clock().now() + 1h), 7);
  const Instant deadline = clock().now() + 30ms;
  // The sender is still alive here, so an empty channel is a timeout and not a disconnection.
  EXPECT_EQ(error_of(receiver.recv_until(clock(), deadline)), RecvError::Timeout);
  EXPECT_GE(clock().now(), deadline);

  backend_->stop_auto_advance();
  std::thread last([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(10ms);
    s.send(8);
    // This pause lets the receiver take 8 and wait again, so that losing the sender has to wake a
    // blocked receive.
    std::this_thread::sleep_for(10ms);
    // The local takes the sender and destroys it when the body returns, which disconnects the
    // channel.
    auto gone = std::move(s);
  });
  EXPECT_EQ(receiver.recv_until(clock(), clock().now() + 1h), 8);
  EXPECT_EQ(error_of(receiver.recv_until(clock(), clock().now() + 1h)), RecvError::Disconnected);
  last.join();
}

TEST_P(ClockEnvironmentContract, LocalTimeIsACalendarTime) {
  auto local = clock().to_local_time(clock().system_time());
  ASSERT_TRUE(local);
  EXPECT_GE(local->year, 2020);
  EXPECT_TRUE(local->month >= 1 && local->month <= 12);
  EXPECT_TRUE(local->day >= 1 && local->day <= 31);
  EXPECT_LT(local->day_of_week, 7);
  EXPECT_LT(local->hour, 24);
  EXPECT_LT(local->milliseconds, 1000);
  // The largest value has no calendar time and must give a failure, not wrapped fields.
  EXPECT_FALSE(clock().to_local_time(0xFFFFFFFFFFFFFFFFull));
}

TEST_P(ClockEnvironmentContract, ProcessIdentityAndVariables) {
  EXPECT_NE(environment().process_id(), 0u);
  EXPECT_TRUE(environment().executable_path());
  // An unset variable is a failed result, which callers can tell from one set to empty text.
  EXPECT_FALSE(environment().variable("ZAVO_SURELY_UNSET_" + unique_suffix()));
  auto local_app_data = environment().variable("LOCALAPPDATA");
  ASSERT_TRUE(local_app_data);
  EXPECT_FALSE(local_app_data->empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, ClockEnvironmentContract,
                         ::testing::Values(BackendKind::Sim, BackendKind::Posix),
                         [](const auto& info) { return backend_name(info.param); });

}  // namespace
}  // namespace zavo::platform::testing
