#include "controller/recovery.h"

namespace zavo::controller {
namespace {

class DesktopFollower final : public RunRecovery {
 public:
  void desktop_changed(ActiveRun*, const std::atomic<std::uint64_t>* live, DesktopState& last,
                       UiUpdateSink&) override {
    last = read_desktop_state(live);
  }
  void tick(ActiveRun&, const std::atomic<std::uint64_t>*, DesktopState, UiUpdateSink&) override {}
  std::optional<platform::Duration> next_deadline(ActiveRun&) override { return std::nullopt; }
  void queue(ActiveRun&, std::uint32_t, bool) override {}
  void publish_status(ActiveRun&, bool, UiUpdateSink&) override {}
};

}  // namespace

std::unique_ptr<RunRecovery> make_run_recovery(const mapping::SessionServices&) {
  return std::make_unique<DesktopFollower>();
}

}  // namespace zavo::controller
