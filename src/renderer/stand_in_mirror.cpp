#include "renderer/stand_in_mirror.h"

#include <algorithm>
#include <chrono>

namespace zavo::renderer {
namespace {

using namespace std::chrono_literals;
__extension__ using Uint128 = unsigned __int128;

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
  return [&clock, script](const DrawRequest& request, const std::atomic<bool>& stop,
                          FrameAccounting& accounting) -> Status<GpuError> {
    const std::uint64_t millihz =
        script.frames_per_second
            ? std::uint64_t{*script.frames_per_second} * 1000
            : std::uint64_t{std::max<std::uint32_t>(request.refresh_millihz, 1)};
    const platform::Instant start = accounting.window_start + script.first_frame_delay;
    // Frame k is due k periods after the start, so the rate window that begins with the worker
    // holds one second's worth of frames, not one more.
    const auto due_at = [&](std::uint64_t frame) {
      if (millihz == 0) return frame == 1 ? start : platform::Instant::max();
      const Uint128 nanoseconds = Uint128{frame} * 1'000'000'000'000ull / millihz;
      const auto room = static_cast<Uint128>((platform::Instant::max() - start).count());
      if (nanoseconds >= room) return platform::Instant::max();
      return start + platform::Duration(static_cast<std::int64_t>(nanoseconds));
    };
    for (std::uint64_t frame = 1;; ++frame) {
      if (!sleep_until_or_stop(clock, due_at(frame), stop)) return {};
      if (script.error_at_frame == frame) return fail(script.error);
      if (auto counted = count_presented_frame(accounting); !counted) {
        return fail(GpuError{GpuError::Kind::Other, counted.error()});
      }
    }
  };
}

}  // namespace zavo::renderer
