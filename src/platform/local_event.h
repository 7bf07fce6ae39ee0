#pragma once
// An unnamed event kept inside the process, for backends without a kernel event of their own.
// Besides its own waiters, anyone may watch it: a window manager that waits for an event or
// a message learns of each `set` this way, without polling.
//
// Thread safety: every member may be called from any thread.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/kernel_objects.h"

namespace zavo::platform {

class LocalEvent : public Event {
 public:
  // Timed waits run on `clock`.
  LocalEvent(Clock& clock, bool manual_reset, bool initial_state)
      : clock_(clock), manual_reset_(manual_reset), signaled_(initial_state) {}

  Status<Win32Error> set() override;
  WaitResult wait(std::optional<Duration> timeout) override;
  Win32Error last_error() const override { return k_error_success; }

  // Takes the signal when the event is set; an auto-reset event is clear again afterwards.
  bool try_take();
  // Calls `watcher` after every `set`, outside the event's lock, until the token is dropped.
  [[nodiscard]] std::shared_ptr<void> watch(std::function<void()> watcher);

 private:
  Clock& clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const bool manual_reset_;
  bool signaled_;                                               // guarded by mutex_
  std::vector<std::weak_ptr<std::function<void()>>> watchers_;  // guarded by mutex_
};

}  // namespace zavo::platform
