#pragma once
// Unbounded multi-producer, single-consumer channel.
//
// Senders are copyable; the channel knows when the last one is gone, so a receiver can tell
// "all senders gone" from "nothing arrived in time". `recv_for` waits in real time; `recv_until`
// waits through the caller's clock, so a receiver on virtual time needs no polling.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "base/result.h"

namespace zavo {

enum class RecvError { Disconnected, Timeout, Empty };

template <class T>
class Receiver;
template <class T>
class Sender;

namespace channel_detail {
template <class T>
struct Shared {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};
}  // namespace channel_detail

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : shared_(other.shared_) { attach(); }
  Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
  Sender& operator=(Sender other) {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~Sender() { detach(); }

  // False when the receiver is gone; the value is then dropped.
  bool send(T value) const {
    std::lock_guard<std::mutex> held(shared_->mutex);
    if (!shared_->receiver_alive) return false;
    shared_->queue.push_back(std::move(value));
    shared_->ready.notify_one();
    return true;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {
    attach();
  }
  void attach() {
    if (!shared_) return;
    std::lock_guard<std::mutex> held(shared_->mutex);
    ++shared_->senders;
  }
  void detach() {
    if (!shared_) return;
    // Keep the state alive until the lock is released: the last sender after the receiver
    // frees it.
    auto shared = std::move(shared_);
    std::lock_guard<std::mutex> held(shared->mutex);
    if (--shared->senders == 0) shared->ready.notify_all();
  }
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!shared_) return;
    std::lock_guard<std::mutex> held(shared_->mutex);
    shared_->receiver_alive = false;
    shared_->queue.clear();
  }

  // Blocks until a value arrives or every sender is gone.
  std::expected<T, RecvError> recv() {
    std::unique_lock<std::mutex> held(shared_->mutex);
    shared_->ready.wait(held, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return take(held);
  }

  template <class Rep, class Period>
  std::expected<T, RecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock<std::mutex> held(shared_->mutex);
    bool ready = shared_->ready.wait_for(
        held, timeout, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    if (!ready) return fail(RecvError::Timeout);
    return take(held);
  }

  // Waits until a value arrives, every sender is gone, or `deadline` passes (Timeout) on
  // `clock`: anything with `wait_until(lock, condition, deadline, ready)` as a platform clock
  // has it.
  template <class Clock, class Deadline>
  std::expected<T, RecvError> recv_until(Clock& clock, const Deadline& deadline) {
    std::unique_lock<std::mutex> held(shared_->mutex);
    bool ready = clock.wait_until(held, shared_->ready, deadline, [this] {
      return !shared_->queue.empty() || shared_->senders == 0;
    });
    if (!ready) return fail(RecvError::Timeout);
    return take(held);
  }

  std::expected<T, RecvError> try_recv() {
    std::unique_lock<std::mutex> held(shared_->mutex);
    if (shared_->queue.empty()) {
      return fail(shared_->senders == 0 ? RecvError::Disconnected : RecvError::Empty);
    }
    return take(held);
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared)
      : shared_(std::move(shared)) {}
  std::expected<T, RecvError> take(std::unique_lock<std::mutex>&) {
    if (shared_->queue.empty()) return fail(RecvError::Disconnected);
    T value = std::move(shared_->queue.front());
    shared_->queue.pop_front();
    return value;
  }
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto shared = std::make_shared<channel_detail::Shared<T>>();
  Sender<T> sender(shared);
  Receiver<T> receiver(shared);
  return {std::move(sender), std::move(receiver)};
}

}  // namespace zavo
