#include "platform/sim/machine_time.h"

namespace zavo::platform::sim {

bool MachineTime::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                             std::optional<Instant> deadline, const std::function<bool()>& ready) {
  if (virtual_clock_ != nullptr) return virtual_clock_->wait_until(lock, changed, deadline, ready);
  if (!deadline) {
    changed.wait(lock, ready);
    return true;
  }
  // The real clock's instants count from an origin of their own: wait out what is left of the
  // deadline, a piece at a time, since a wake-up may come early.
  while (!ready()) {
    const Instant now = clock_.now();
    if (now >= *deadline) return false;
    changed.wait_for(lock, *deadline - now);
  }
  return true;
}

void MachineTime::on_advance(std::function<void()> listener) {
  if (virtual_clock_ != nullptr) virtual_clock_->on_advance(std::move(listener));
}

}  // namespace zavo::platform::sim
