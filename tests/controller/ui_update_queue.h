#pragma once
// The UI side as a test sees it: every published update, in order.
#include <mutex>
#include <vector>

#include "controller/status.h"

namespace zavo::controller::testing {

class UiUpdateQueue final : public UiUpdateSink {
 public:
  void publish(ControllerUpdate update) override {
    std::lock_guard<std::mutex> held(mutex_);
    updates_.push_back(std::move(update));
  }
  std::vector<ControllerUpdate> take() {
    std::lock_guard<std::mutex> held(mutex_);
    return std::exchange(updates_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<ControllerUpdate> updates_;
};

}  // namespace zavo::controller::testing
