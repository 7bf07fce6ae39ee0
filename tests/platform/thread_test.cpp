/*
 * Checks the two ways a spawned thread can end: a join that hands back what escaped the body as
 * text, and a destructor that waits for the body. The join cases share one table, where an empty
 * report stands for success.
 */
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace zavo::platform {
namespace {

TEST(NamedThread, JoinReportsWhatEscapedTheBody) {
  struct Case {
    std::function<void()> body;
    std::string report;  // empty: the join succeeds
  };
  const Case cases[] = {
      {[] {}, ""},
      {[] { throw std::runtime_error("boom"); }, "thread zavo-worker panicked: boom"},
      {[] { throw 42; }, "thread zavo-worker panicked: unknown exception"},
  };
  for (const auto& c : cases) {
    auto thread = NamedThread::spawn("zavo-worker", c.body);
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->name(), "zavo-worker");
    auto joined = thread->join();
    if (c.report.empty()) {
      EXPECT_TRUE(joined);
    } else {
      ASSERT_FALSE(joined);
      EXPECT_EQ(joined.error(), c.report);
    }
    EXPECT_FALSE(thread->joinable());
    EXPECT_TRUE(thread->join());  // a second join has nothing left to report
  }
}

TEST(NamedThread, DroppingAThreadWaitsForIt) {
  std::atomic<bool> finished{false};
  {
    // The flag is declared outside this block, so it outlives the thread that writes it. The 20 ms
    // sleep makes a destructor that returned early show up as a false flag.
    auto thread = NamedThread::spawn("zavo-dropped", [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      finished = true;
    });
    ASSERT_TRUE(thread);
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace zavo::platform
