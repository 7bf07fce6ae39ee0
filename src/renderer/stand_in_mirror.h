#pragma once
// A mirror that presents nothing but counts frames on the platform clock as a real one would:
// frames start after a delay and follow at the target's refresh rate (or a scripted one), and
// optionally an error comes in place of frame k. It serves the builds without desktop
// duplication, and the tests of the renderer.
#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "renderer/render_mirror.h"

namespace zavo::renderer {

struct StandInScript {
  platform::Duration first_frame_delay{};  // from the draw worker's start
  // Unset: the request's refresh. 0: only one frame, at the delay. Otherwise each frame is shown
  // one period after the one before it, the first one period after the delay, as a present
  // waits for the next refresh.
  std::optional<std::uint32_t> frames_per_second;
  std::optional<std::uint64_t> error_at_frame;  // 1 is the first frame
  GpuError error;
};

// Notices the stop flag within 50 ms of the clock.
RenderMirror stand_in_render_mirror(platform::Clock& clock, StandInScript script = {});

}  // namespace zavo::renderer
