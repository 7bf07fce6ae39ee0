#pragma once
// What Linux tells of one thread of this process, for tests that check a thread sleeps.

namespace zavo::testing {

// The kernel's id of the calling thread.
int current_thread_id();
// Voluntary context switches of thread `thread` of this process so far; -1 when unknown.
long voluntary_context_switches(int thread);

}  // namespace zavo::testing
