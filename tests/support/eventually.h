#pragma once
// Waiting in real time for what another thread does: the code under test's own threads, or
// Wine. Polls the condition and gives up after `limit`.
#include <chrono>
#include <thread>

namespace zavo::testing {

// Whether `holds` comes true within `limit`, looking every `poll`.
template <class Condition>
bool eventually(Condition holds, std::chrono::milliseconds limit = std::chrono::seconds(10),
                std::chrono::milliseconds poll = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return holds();
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace zavo::testing
