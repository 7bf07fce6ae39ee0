#pragma once
// A UI loop for shell tests, on the simulated machine's clock. Nothing runs until the test turns
// the loop: `run_turn` runs the closures posted before it, in posting order (closures they post
// wait for the next turn); `advance` moves the clock and queues every single shot that came due.
// Its `run` is the test's script.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "platform/sim/virtual_clock.h"
#include "ui/shell/core/ui_toolkit.h"

namespace zavo::ui::shell::test {

class FakeUiLoop final : public UiRunLoop {
 public:
  bool is_set_up() override { return true; }
  void quit() override {
    std::lock_guard held(mutex_);
    quit_ = true;
  }
  void post(std::function<void()> task) override {
    std::lock_guard held(mutex_);
    queue_.push_back(std::move(task));
  }
  // A zero delay is due at once: it runs on the next turn.
  void single_shot(std::chrono::milliseconds delay, std::function<void()> task) override {
    std::lock_guard held(mutex_);
    if (delay <= std::chrono::milliseconds(0)) {
      queue_.push_back(std::move(task));
    } else {
      timers_.emplace(clock_.now() + delay, std::move(task));
    }
  }

  Status<> run() override {
    ++runs;
    if (!script) return {};
    return script(*this);
  }
  std::function<Status<>(FakeUiLoop&)> script;
  int runs = 0;

  // Runs what was posted before this call; returns how many closures ran.
  std::size_t run_turn() {
    std::deque<std::function<void()>> turn;
    {
      std::lock_guard held(mutex_);
      turn.swap(queue_);
    }
    for (auto& task : turn) task();
    return turn.size();
  }

  void advance(std::chrono::milliseconds duration) {
    clock_.advance(duration);
    std::lock_guard held(mutex_);
    while (!timers_.empty() && timers_.begin()->first <= clock_.now()) {
      queue_.push_back(std::move(timers_.begin()->second));
      timers_.erase(timers_.begin());
    }
  }

  std::size_t pending() {
    std::lock_guard held(mutex_);
    return queue_.size();
  }
  bool quit_asked() {
    std::lock_guard held(mutex_);
    return quit_;
  }

 private:
  platform::sim::VirtualClock clock_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::multimap<platform::Instant, std::function<void()>> timers_;
  bool quit_ = false;
};

}  // namespace zavo::ui::shell::test
