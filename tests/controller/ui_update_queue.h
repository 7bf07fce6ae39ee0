#pragma once
// The UI side as a test sees it: every published update, in order.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "controller/status.h"

namespace zavo::controller::testing {

class UiUpdateQueue final : public UiUpdateSink {
 public:
  void publish(ControllerUpdate update) override {
    std::lock_guard<std::mutex> held(mutex_);
    updates_.push_back(std::move(update));
    changed_.notify_all();
  }
  std::vector<ControllerUpdate> take() {
    std::lock_guard<std::mutex> held(mutex_);
    return std::exchange(updates_, {});
  }
  // Waits (10 s at most, in real time) until `ready` holds for the updates so far; false when
  // it never did.
  bool wait_for(const std::function<bool(const std::vector<ControllerUpdate>&)>& ready) {
    std::unique_lock<std::mutex> held(mutex_);
    return changed_.wait_for(held, std::chrono::seconds(10), [&] { return ready(updates_); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ControllerUpdate> updates_;
};

}  // namespace zavo::controller::testing
