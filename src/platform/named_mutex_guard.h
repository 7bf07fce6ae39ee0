#pragma once
// Ownership of a named mutex by the calling thread. Dropping the guard releases the mutex and
// closes its handle, ignoring a failure of either. A guard must be dropped on the thread that
// took the mutex.
#include <memory>
#include <utility>

#include "platform/kernel_objects.h"

namespace zavo::platform {

// ReleaseMutex, then CloseHandle; failures of either are ignored.
inline void release_named_mutex(std::unique_ptr<NamedMutex> mutex) {
  if (!mutex) return;
  (void)mutex->release();
  mutex.reset();
}

class NamedMutexGuard {
 public:
  // `mutex` must already be owned by the calling thread.
  explicit NamedMutexGuard(std::unique_ptr<NamedMutex> mutex) : mutex_(std::move(mutex)) {}
  NamedMutexGuard(NamedMutexGuard&& other) noexcept = default;
  NamedMutexGuard& operator=(NamedMutexGuard&& other) noexcept {
    if (this != &other) {
      release();
      mutex_ = std::move(other.mutex_);
    }
    return *this;
  }
  NamedMutexGuard(const NamedMutexGuard&) = delete;
  NamedMutexGuard& operator=(const NamedMutexGuard&) = delete;
  ~NamedMutexGuard() { release(); }

  // Releases now rather than at the end of the scope.
  void release() { release_named_mutex(std::move(mutex_)); }
  bool held() const { return mutex_ != nullptr; }

 private:
  std::unique_ptr<NamedMutex> mutex_;
};

}  // namespace zavo::platform
