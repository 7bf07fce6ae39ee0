#pragma once
// A mirror that presents nothing but counts frames on the platform clock as a real one would:
// the first frame after a delay, then a steady rate, and optionally an error in place of frame k.
// It serves the builds without desktop duplication, and the tests of the renderer.
#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "renderer/render_mirror.h"

namespace zavo::renderer {

struct StandInScript {
  platform::Duration first_frame_delay{};       // from the draw worker's start
  std::uint32_t frames_per_second = 60;         // after the first frame; 0: no further frame
  std::optional<std::uint64_t> error_at_frame;  // 1 is the first frame
  GpuError error;
};

// Notices the stop flag within 50 ms of the clock.
RenderMirror stand_in_render_mirror(platform::Clock& clock, StandInScript script = {});

}  // namespace zavo::renderer
