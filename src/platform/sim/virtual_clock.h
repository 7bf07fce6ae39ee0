#pragma once
// The simulated machine's clock. Time moves only when something moves it: `advance`, or a
// sleep or timed wait. In the default auto-advance mode a sleep jumps the clock to its end at
// once, so code that sleeps runs at full speed; in manual mode sleepers and timed waiters block
// until another thread advances the clock past their deadline.
//
// Thread safety: every member may be called from any thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock.h"

namespace zavo::platform::sim {

// FILETIME of 2026-01-05 09:00:00 UTC, the machine's wall clock at virtual time zero.
inline constexpr std::uint64_t k_default_system_time = 134120772000000000ull;

class VirtualClock final : public Clock {
 public:
  VirtualClock() = default;
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  Instant now() override;
  std::uint64_t system_time() override;
  std::optional<CalendarTime> to_local_time(std::uint64_t filetime) override;
  void sleep(Duration duration) override;
  void sleep_until(Instant deadline) override;
  // Lets `timeout` of virtual time pass with `lock` released; a notification does not end the
  // wait early, so callers see what changed once the time is up.
  void wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                Duration timeout) override;

  // Moves virtual time forward and wakes every sleeper and waiter whose deadline has come.
  void advance(Duration duration);
  void advance_to(Instant instant);
  bool auto_advance();
  void set_auto_advance(bool on);
  // The wall clock at the current virtual instant; later reads move on with virtual time.
  void set_system_time(std::uint64_t filetime);
  // Local time = UTC - bias, as Windows counts it (UTC+1 is -60).
  void set_time_zone_bias(std::int32_t minutes);
  // Conversions of FILETIMEs at or after this one fail, to stand for a failing system call.
  void set_conversion_limit(std::optional<std::uint64_t> filetime);

  // Called after every move of time, outside the clock's lock. A sim family that waits on its
  // own condition variable registers a function that takes its lock and notifies, so timed
  // waits see time move. Listeners live as long as the clock.
  void on_advance(std::function<void()> listener);

  // The wait of every clock on virtual time. In auto-advance mode a wait that would block with a
  // deadline moves the clock to the deadline instead; in manual mode the waiter also wakes when
  // another thread moves time (it takes `lock`'s mutex to tell it, so nobody may move time while
  // holding a mutex that a timed waiter waits with).
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                  std::optional<Instant> deadline, const std::function<bool()>& ready) override;
  // How many timed waits block in manual mode until time moves or they are notified.
  std::size_t timed_waiters();

 private:
  struct TimedWaiter {
    std::mutex* mutex;
    std::condition_variable* condition;
  };
  void notify_listeners();
  void notify_timed_waiters();
  bool wait_manually(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                     Instant deadline, const std::function<bool()>& ready);

  std::mutex mutex_;
  std::condition_variable moved_;
  Instant now_{};
  std::uint64_t system_base_ = k_default_system_time;
  Instant system_base_at_{};
  std::int32_t bias_minutes_ = 0;
  std::optional<std::uint64_t> conversion_limit_;
  bool auto_advance_ = true;
  std::mutex listeners_mutex_;
  std::vector<std::function<void()>> listeners_;
  // Taken before any waiter's mutex, never while one is held.
  std::mutex timed_waiters_mutex_;
  std::list<TimedWaiter> timed_waiters_;
};

// FILETIME to broken-down UTC time (FileTimeToSystemTime); nothing past year 30827.
std::optional<CalendarTime> filetime_to_calendar(std::uint64_t filetime);
// Broken-down UTC time to FILETIME; nothing when a field is out of range.
std::optional<std::uint64_t> calendar_to_filetime(const CalendarTime& time);

}  // namespace zavo::platform::sim
