#pragma once
// The controller's view of the desktop monitor: a running monitor publishes whether capture is
// allowed in one shared 64-bit word and wakes the controller with a `DesktopEvent` when it
// changes. The monitor itself is started through a `DesktopMonitorStarter`.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/result.h"
#include "controller/messages.h"

namespace zavo::controller {

// Bit 0 of the word: capture allowed; bits 1 to 63: the revision, which grows with every
// interruption of capture.
struct DesktopState {
  bool capture_allowed = true;
  std::uint64_t revision = 0;
  friend bool operator==(const DesktopState&, const DesktopState&) = default;
};

inline DesktopState desktop_state_from_word(std::uint64_t word) {
  return DesktopState{(word & 1u) != 0, word >> 1};
}
inline std::uint64_t desktop_state_word(DesktopState state) {
  return (state.revision << 1) | (state.capture_allowed ? 1u : 0u);
}

// A running monitor. Only the monitor writes its word; destroying the monitor stops it.
class DesktopMonitor {
 public:
  virtual ~DesktopMonitor() = default;
  virtual const std::atomic<std::uint64_t>& state_word() const = 0;
};

// Starts a monitor that reports to `controller`; its set-up error text when it cannot run.
using DesktopMonitorStarter =
    std::function<Result<std::unique_ptr<DesktopMonitor>>(ControllerSender controller)>;

// The state in `word`, or capture allowed at revision 0 when there is no monitor.
inline DesktopState read_desktop_state(const std::atomic<std::uint64_t>* word) {
  if (word == nullptr) return DesktopState{};
  return desktop_state_from_word(word->load(std::memory_order_acquire));
}

}  // namespace zavo::controller
