/*
 * Checks what Guarded tells later holders after one has failed. An exception that passes through a
 * live hold, or a call of poison(), marks the lock; lock() still hands the value out with the
 * mark, while lock_or_fatal ends the process.
 */
#include "base/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace zavo {
namespace {

// A holder that fails half way through an update.
void fail_while_holding(Guarded<std::vector<int>>& guarded) {
  try {
    // Unwinding destroys `held` before the handler runs, so the lock is released while the
    // exception is in flight.
    auto held = guarded.lock();
    held->push_back(1);
    throw std::runtime_error("update failed");
  } catch (const std::runtime_error&) {
  }
}

TEST(Guarded, AHolderThatFailsPoisonsTheLockAndLeavesTheValueAsItWas) {
  Guarded<std::vector<int>> guarded;
  {
    auto held = guarded.lock();
    held->push_back(0);
    EXPECT_FALSE(held.was_poisoned());
  }
  EXPECT_FALSE(guarded.poisoned());
  fail_while_holding(guarded);
  EXPECT_TRUE(guarded.poisoned());
  auto held = guarded.lock();
  EXPECT_TRUE(held.was_poisoned());
  // The 1 pushed before the throw remains: nothing is rolled back.
  EXPECT_EQ(*held, (std::vector<int>{0, 1}));
}

TEST(Guarded, AnExplicitPoisonSticks) {
  Guarded<int> guarded(5);
  // The temporary hold ends with this statement, so the next one can lock again.
  guarded.lock().poison();
  EXPECT_TRUE(guarded.lock().was_poisoned());
  EXPECT_EQ(*guarded.lock(), 5);
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
TEST(GuardedDeathTest, LockOrFatalEndsTheProcessNamingTheLock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Guarded<std::vector<int>> guarded;
  EXPECT_EQ(guarded.lock_or_fatal("active group poisoned")->size(), 0u);
  fail_while_holding(guarded);
  EXPECT_DEATH((void)guarded.lock_or_fatal("active group poisoned"),
               "fatal: active group poisoned");
}
#endif

}  // namespace
}  // namespace zavo
