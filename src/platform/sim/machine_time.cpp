/*
 * Passes waits on to the machine's clock, and keeps advance listeners only when that clock is
 * virtual; on an outside clock they are dropped.
 */
#include "platform/sim/machine_time.h"

namespace zavo::platform::sim {

bool MachineTime::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                             std::optional<Instant> deadline, const std::function<bool()>& ready) {
  return clock_.wait_until(lock, changed, deadline, ready);
}

void MachineTime::on_advance(std::function<void()> listener) {
  if (virtual_clock_ != nullptr) virtual_clock_->on_advance(std::move(listener));
}

}  // namespace zavo::platform::sim
