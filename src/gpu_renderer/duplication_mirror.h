#pragma once
// The draw worker's body: finds the DXGI output of the virtual display, duplicates it, and
// presents every new desktop picture, scaled by the sampling passes, in the mirror window's
// flip-model swap chain until the stop flag is set.
#include <atomic>

#include "base/result.h"
#include "gpu_renderer/sampling_default.h"
#include "gpu_sampling/shader_compiler.h"
#include "platform/capture.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "renderer/render_mirror.h"

namespace zavo::gpu_renderer {

struct MirrorServices {
  platform::Capture* capture = nullptr;
  platform::Environment* environment = nullptr;
  platform::Clock* clock = nullptr;
  // The process's cells unless a test brings its own.
  SamplingDefaultCell* sampling_default = nullptr;
  gpu_sampling::SamplingShaderCell* shaders = nullptr;
};

// Everything it creates is released before it returns; success only once it saw the stop flag.
Status<renderer::GpuError> render_mirror(const MirrorServices& services,
                                         const renderer::DrawRequest& request,
                                         const std::atomic<bool>& stop,
                                         renderer::FrameAccounting& accounting);

renderer::RenderMirror gpu_render_mirror(MirrorServices services);

}  // namespace zavo::gpu_renderer
