#pragma once
// Counts the allocations of the calling thread. Linking counting_allocator.cpp into a program
// replaces the global operator new and delete (every form) with ones that count, then use
// malloc and free; programs without it are unaffected.
//
//   const auto before = allocations_on_this_thread();
//   run_the_path();
//   EXPECT_EQ(allocations_on_this_thread() - before, 0u);
#include <cstdint>

namespace zavo::test_support {

// Calls of operator new (any form) made on this thread so far.
std::uint64_t allocations_on_this_thread();

}  // namespace zavo::test_support
