#pragma once
// The simulated machine's time: the clock every family reads, and the virtual clock behind it
// when the machine runs on virtual time (tests). The Linux programs run the machine on the real
// clock, so its waits and timers take real time there.
//
// Thread safety: every member may be called from any thread.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/sim/virtual_clock.h"

namespace zavo::platform::sim {

class MachineTime {
 public:
  explicit MachineTime(VirtualClock& clock) : clock_(clock), virtual_clock_(&clock) {}
  explicit MachineTime(Clock& clock) : clock_(clock) {}
  MachineTime(const MachineTime&) = delete;
  MachineTime& operator=(const MachineTime&) = delete;

  Clock& clock() { return clock_; }
  // Absent on the real clock.
  VirtualClock* virtual_clock() { return virtual_clock_; }

  // Blocks on `changed` (notified whenever `ready` may have turned true; `lock` guards what
  // `ready` reads) until `ready()` or the deadline on the machine's clock. True when ready.
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                  std::optional<Instant> deadline, const std::function<bool()>& ready);

  // Calls `listener` after every move of virtual time, so a family's timed waits and timers see
  // it. Nothing on the real clock, where timed waits end by themselves.
  void on_advance(std::function<void()> listener);

 private:
  Clock& clock_;
  VirtualClock* virtual_clock_ = nullptr;
};

}  // namespace zavo::platform::sim
