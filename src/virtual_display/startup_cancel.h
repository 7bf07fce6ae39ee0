#pragma once
// The cancellation flag of one start request: set once when pending starts are cancelled
// (the user's stop or the controller's shutdown), never reset. Long steps of a start poll it
// without a lock and stop as soon as they can.
#include <atomic>

namespace zavo::virtual_display {

class StartupCancel {
 public:
  StartupCancel() = default;
  StartupCancel(const StartupCancel&) = delete;
  StartupCancel& operator=(const StartupCancel&) = delete;

  void cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
  bool is_cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

}  // namespace zavo::virtual_display
