#pragma once
// A value behind a mutex that remembers whether a holder failed while holding it.
//
// A holder "fails" when an exception leaves the scope of its lock. The next locker sees the
// lock as poisoned and decides: `lock_or_fatal` ends the process with a message naming the
// lock, `lock` hands out the value as it was left, together with the poisoned flag.
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/fatal.h"

namespace zavo {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_),
          was_poisoned_(other.was_poisoned_) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }

    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    // True when an earlier holder failed while holding the lock.
    bool was_poisoned() const { return was_poisoned_; }
    // Marks the lock as poisoned from now on (a holder that gives up half way).
    void poison() { owner_->poisoned_ = true; }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner)
        : owner_(owner),
          lock_(owner->mutex_),
          exceptions_(std::uncaught_exceptions()),
          was_poisoned_(owner->poisoned_) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
    bool was_poisoned_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // The value as it was left, poisoned or not.
  Lock lock() { return Lock(this); }

  // The value, or the end of the process when a holder failed: `fatal(message)`.
  Lock lock_or_fatal(std::string_view message) {
    Lock held(this);
    if (held.was_poisoned()) fatal(message);
    return held;
  }

  bool poisoned() {
    std::lock_guard<std::mutex> held(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace zavo
