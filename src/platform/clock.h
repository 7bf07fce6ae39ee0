#pragma once
// Time. Every wait, sleep and deadline of the core goes through a Clock, so the sim can run
// on virtual time and tests never sleep for real.
//
// Thread safety: every member may be called from any thread.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace zavo::platform {

using Duration = std::chrono::nanoseconds;
// Monotonic instant: time since an arbitrary origin fixed for the life of the clock.
using Instant = std::chrono::nanoseconds;

// A broken-down calendar time (SYSTEMTIME layout, plus the offset from UTC in minutes that
// applied to it: local = UTC - bias).
struct CalendarTime {
  std::uint16_t year = 0, month = 0, day_of_week = 0, day = 0;
  std::uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
  std::int32_t bias_minutes = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() = 0;
  // Wall-clock time as a FILETIME: 100-nanosecond intervals since 1601-01-01 UTC.
  virtual std::uint64_t system_time() = 0;
  // FileTimeToSystemTime followed by SystemTimeToTzSpecificLocalTimeEx with the current time
  // zone; nothing when either conversion fails.
  virtual std::optional<CalendarTime> to_local_time(std::uint64_t filetime) = 0;
  virtual void sleep(Duration duration) = 0;
  // Sleeps until the monotonic clock reaches `deadline`; at once when it has passed.
  virtual void sleep_until(Instant deadline) {
    Instant current = now();
    if (deadline > current) sleep(deadline - current);
  }
  // Waits on `condition`, whose mutex `lock` holds, until it is notified or `timeout` has passed
  // on this clock; a wake-up may also come early. Virtual clocks let the time pass instead.
  virtual void wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                        Duration timeout) {
    condition.wait_for(lock, timeout);
  }
  // Waits on `condition`, whose mutex `lock` holds, until `ready()` holds (true) or `deadline`
  // passes on this clock (false); without a deadline until `ready()`. `condition` must be
  // notified, under its mutex, whenever `ready` may have turned true; `ready` is only called
  // with `lock` held.
  virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                          std::optional<Instant> deadline, const std::function<bool()>& ready) {
    // In pieces: a far deadline in one wait would overflow the system clock's arithmetic.
    constexpr Duration k_longest_piece = std::chrono::hours(24);
    while (!ready()) {
      if (!deadline) {
        condition.wait(lock);
        continue;
      }
      const Instant current = now();
      if (current >= *deadline) return false;
      condition.wait_for(lock, std::min(*deadline - current, k_longest_piece));
    }
    return true;
  }
};

}  // namespace zavo::platform
