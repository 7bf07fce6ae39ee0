/*
 * Decides on each probe whether a release waits, returns or gives up. The timers and the final
 * decision live in the `ScreenshotRelease` passed in, so successive calls must get the same object
 * and times from one clock.
 */
#include "input/screenshot/screenshot_release.h"

#include <chrono>

namespace zavo::input {

ReleaseDecision decide_release(std::optional<ScreenshotRelease>& release, ToolState probe,
                               platform::Instant now) {
  if (!release) return ReleaseDecision::NoRelease;
  // A final decision outlasts later probes, even an active one.
  if (release->decision) return *release->decision;
  const auto give_up = [&] {
    release->decision = ReleaseDecision::GiveUp;
    return ReleaseDecision::GiveUp;
  };
  switch (probe) {
    case ToolState::Undetermined:
      // An undetermined probe breaks the run of absences, so the 100 ms start again.
      release->inactive_since.reset();
      if (!release->tool_seen) {
        // A probe that cannot tell is no tool for the give-up: the wait still ends.
        const auto whole_seconds =
            std::chrono::duration_cast<std::chrono::seconds>(now - release->started).count();
        // Seconds are truncated: 4.9 s counts as 4 and waits.
        return whole_seconds < k_give_up_seconds ? ReleaseDecision::Wait : give_up();
      }
      if (!release->undetermined_since) release->undetermined_since = now;
      return now - *release->undetermined_since < k_undetermined_for ? ReleaseDecision::Wait
                                                                     : give_up();
    case ToolState::Active:
      release->tool_seen = true;
      release->inactive_since.reset();
      release->undetermined_since.reset();
      return ReleaseDecision::Wait;
    case ToolState::None:
      release->undetermined_since.reset();
      break;
  }
  if (release->tool_seen) {
    // The first absent probe only starts the clock. With probes at 0, 60 and 120 ms, the third
    // returns.
    if (!release->inactive_since) release->inactive_since = now;
    if (now - *release->inactive_since < k_tool_gone_for) return ReleaseDecision::Wait;
    release->decision = ReleaseDecision::Return;
    return ReleaseDecision::Return;
  }
  release->inactive_since.reset();
  const auto whole_seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now - release->started).count();
  if (whole_seconds < k_give_up_seconds) return ReleaseDecision::Wait;
  return give_up();
}

}  // namespace zavo::input
