#pragma once
// The real clocks: CLOCK_MONOTONIC for instants, the system clock as FILETIME, the local time
// zone from the C library.
#include "platform/clock.h"

namespace zavo::platform::posix {

class PosixClock final : public Clock {
 public:
  Instant now() override;
  std::uint64_t system_time() override;
  std::optional<CalendarTime> to_local_time(std::uint64_t filetime) override;
  void sleep(Duration duration) override;
  void sleep_until(Instant deadline) override;
};

// FILETIME of a time since the Unix epoch.
std::uint64_t filetime_from_unix(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace zavo::platform::posix
