/*
 * Reads the system's clocks, converts between Unix time and 100-nanosecond ticks counted from
 * 1601, and sleeps. Instants come from the monotonic clock, and sleeps wait on that same clock, so
 * setting the wall clock neither shortens nor lengthens them. Wall time takes the other path: it
 * becomes ticks first, and a calendar time is made from ticks.
 */
#include "platform/posix/posix_clock.h"

#include <time.h>

#include <cerrno>

namespace zavo::platform::posix {
namespace {

constexpr std::int64_t k_unix_epoch_in_filetime_seconds = 11644473600;

}  // namespace

std::uint64_t filetime_from_unix(std::int64_t seconds, std::int64_t nanoseconds) {
  std::int64_t since_1601 = seconds + k_unix_epoch_in_filetime_seconds;
  // A time before 1601 has no unsigned tick count and becomes 0.
  if (since_1601 < 0) return 0;
  // One second and 250 ns after the Unix epoch gives 11644473601 * 10,000,000 + 2; the odd 50 ns
  // are dropped.
  return static_cast<std::uint64_t>(since_1601) * 10'000'000u +
         static_cast<std::uint64_t>(nanoseconds / 100);
}

Instant PosixClock::now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Instant(static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
}

std::uint64_t PosixClock::system_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return filetime_from_unix(now.tv_sec, now.tv_nsec);
}

std::optional<CalendarTime> PosixClock::to_local_time(std::uint64_t filetime) {
  if (filetime >= 0x8000000000000000ull) return std::nullopt;
  std::int64_t seconds =
      static_cast<std::int64_t>(filetime / 10'000'000u) - k_unix_epoch_in_filetime_seconds;
  time_t when = static_cast<time_t>(seconds);
  tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
  if (local.tm_year + 1900 < 1601 || local.tm_year + 1900 > 30827) return std::nullopt;
  CalendarTime time;
  time.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  time.month = static_cast<std::uint16_t>(local.tm_mon + 1);
  time.day_of_week = static_cast<std::uint16_t>(local.tm_wday);
  time.day = static_cast<std::uint16_t>(local.tm_mday);
  time.hour = static_cast<std::uint16_t>(local.tm_hour);
  time.minute = static_cast<std::uint16_t>(local.tm_min);
  // A leap second may arrive as 60.
  time.second = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time.milliseconds = static_cast<std::uint16_t>(filetime % 10'000'000u / 10'000u);
  // tm_gmtoff counts seconds east of UTC and the bias has the opposite sign: 3600 gives -60.
  time.bias_minutes = static_cast<std::int32_t>(-local.tm_gmtoff / 60);
  return time;
}

void PosixClock::sleep(Duration duration) {
  if (duration <= Duration::zero()) return;
  sleep_until(now() + duration);
}

void PosixClock::sleep_until(Instant deadline) {
  timespec until{};
  until.tv_sec = static_cast<time_t>(deadline.count() / 1'000'000'000);
  until.tv_nsec = static_cast<long>(deadline.count() % 1'000'000'000);
  // The deadline is absolute, so a wait resumed after a signal still ends on time.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace zavo::platform::posix
