#include "renderer/stand_in_mirror.h"

#include <algorithm>
#include <chrono>

namespace zavo::renderer {
namespace {

using namespace std::chrono_literals;

// Sleeps until `due` in slices, so that a stop is noticed; false when stopped.
bool sleep_until_or_stop(platform::Clock& clock, platform::Instant due,
                         const std::atomic<bool>& stop) {
  for (;;) {
    if (stop.load()) return false;
    const platform::Instant now = clock.now();
    if (now >= due) return true;
    clock.sleep_until(std::min(due, now + platform::Duration(50ms)));
  }
}

}  // namespace

RenderMirror stand_in_render_mirror(platform::Clock& clock, StandInScript script) {
  return [&clock, script](const DrawRequest&, const std::atomic<bool>& stop,
                          FrameAccounting& accounting) -> Status<GpuError> {
    const platform::Instant first = accounting.window_start + script.first_frame_delay;
    platform::Instant due = first;
    for (std::uint64_t frame = 1;; ++frame) {
      if (!sleep_until_or_stop(clock, due, stop)) return {};
      if (script.error_at_frame == frame) return fail(script.error);
      if (auto counted = count_presented_frame(accounting); !counted) {
        return fail(GpuError{GpuError::Kind::Other, counted.error()});
      }
      if (script.frames_per_second == 0) {
        due = platform::Instant::max();
      } else {
        due = first + platform::Duration(static_cast<std::int64_t>(frame * 1'000'000'000ull /
                                                                   script.frames_per_second));
      }
    }
  };
}

}  // namespace zavo::renderer
