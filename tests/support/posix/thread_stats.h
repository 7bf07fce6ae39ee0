#pragma once
// What Linux tells of one thread of this process, for tests that check a thread sleeps.

#include <string_view>

namespace zavo::testing {

// The kernel's id of the calling thread.
int current_thread_id();
// Voluntary context switches of thread `thread` of this process so far; -1 when unknown (the
// thread is gone): a test checks for that before it compares two readings.
long voluntary_context_switches(int thread);
// The kernel's id of the thread of this process called `name` (the first one), -1 for none.
int thread_named(std::string_view name);

}  // namespace zavo::testing
