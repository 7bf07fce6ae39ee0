/*
 * One flag under the mutex is the event's whole state: setting it wakes the waiters, then runs the
 * watchers still alive, while a wait or a non-blocking take clears it again on an auto-reset
 * event. Watchers are listed weakly, so dropping the token ends the registration and a later set
 * removes the dead entry.
 */
#include "platform/local_event.h"

#include <algorithm>

namespace zavo::platform {

Status<Win32Error> LocalEvent::set() {
  std::vector<std::shared_ptr<std::function<void()>>> watchers;
  {
    std::lock_guard<std::mutex> held(mutex_);
    signaled_ = true;
    changed_.notify_all();
    std::erase_if(watchers_, [](const auto& watcher) { return watcher.expired(); });
    for (const auto& watcher : watchers_) {
      if (auto alive = watcher.lock()) watchers.push_back(std::move(alive));
    }
  }
  // Watchers take their own locks; calling them under ours could deadlock against a watcher
  // that holds its lock while it takes the signal.
  for (const auto& watcher : watchers) (*watcher)();
  return {};
}

WaitResult LocalEvent::wait(std::optional<Duration> timeout) {
  std::optional<Instant> deadline;
  // Fixed once, so a wake-up that finds the signal already taken does not lengthen the wait.
  if (timeout) deadline = clock_.now() + *timeout;
  std::unique_lock<std::mutex> held(mutex_);
  if (!clock_.wait_until(held, changed_, deadline, [this] { return signaled_; })) {
    return WaitResult::Timeout;
  }
  // Still under the lock: of all waiters woken together, one takes an auto-reset signal.
  if (!manual_reset_) signaled_ = false;
  return WaitResult::Signaled;
}

bool LocalEvent::try_take() {
  std::lock_guard<std::mutex> held(mutex_);
  if (!signaled_) return false;
  if (!manual_reset_) signaled_ = false;
  return true;
}

std::shared_ptr<void> LocalEvent::watch(std::function<void()> watcher) {
  auto token = std::make_shared<std::function<void()>>(std::move(watcher));
  std::lock_guard<std::mutex> held(mutex_);
  watchers_.push_back(token);
  return token;
}

}  // namespace zavo::platform
