#pragma once
// The Direct3D objects that turn the captured desktop picture into the picture of the target
// size, and the routine that draws one frame through them. High-performance mode is one pass
// of the presentation shader; quality mode is the defringe pass at the source size followed
// by a separable reduction or an elliptical-weighted upscale.
//
// Everything here runs on the thread that owns the device context.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/result.h"
#include "gpu_sampling/gpu_error.h"
#include "gpu_sampling/pass_plan.h"
#include "gpu_sampling/shader_compiler.h"
#include "platform/capture.h"

namespace zavo::gpu_sampling {

// A texture with its shader-resource and render-target views.
struct SamplingTarget {
  platform::GpuObject texture;
  platform::GpuObject view;
  platform::GpuObject target_view;
};

struct SamplingDevice {
  platform::Capture* capture = nullptr;
  platform::GpuHandle device = 0;
  platform::GpuHandle context = 0;
  // Where the quality programs come from; the process's cell unless a test brings its own.
  SamplingShaderCell* shaders = nullptr;
};

struct SamplingPipeline {
  SamplingDevice gpu;
  platform::GpuObject vertex_shader;
  platform::GpuObject pixel_shader;
  platform::GpuObject sampler;
  platform::GpuObject parameters;
  platform::GpuObject rasterizer;
  std::optional<std::array<platform::GpuObject, 4>> quality;  // defringe, horizontal, vertical,
                                                              // upscale
  std::optional<SamplingTarget> intermediate_a;
  std::optional<SamplingTarget> intermediate_b;
  SizeCache size_cache;
};

Result<SamplingPipeline, GpuError> create_sampling_pipeline(SamplingDevice gpu,
                                                            bool high_performance);

// 1 mip level, one slice, no multisampling, default usage, bound as shader resource and render
// target.
Result<SamplingTarget, GpuError> create_sampling_target(platform::Capture& capture,
                                                        platform::GpuHandle device,
                                                        std::uint32_t width, std::uint32_t height,
                                                        std::uint32_t format);

Result<platform::GpuObject, GpuError> create_pixel_shader(platform::Capture& capture,
                                                          platform::GpuHandle device,
                                                          std::span<const std::uint8_t> bytecode);

// Draws one frame from `input` (source size) into `output` (target size), limited to
// `regions` in source coordinates when given. Leaves the rasterizer state, viewports and
// scissors as it found them, and texture slot 0 and the render targets unbound.
Status<GpuError> run_sampling_passes(SamplingPipeline& pipeline, platform::GpuHandle input,
                                     PassSize source, platform::GpuHandle output, PassSize target,
                                     std::optional<std::span<const platform::ScreenRect>> regions);

// The draw calls of one pass: one viewport over the output, a triangle list of 3 vertices per
// region, each region as the only scissor rectangle.
void draw_sampling_pass(const SamplingPipeline& pipeline, platform::GpuHandle input,
                        platform::GpuHandle output, PassSize output_size,
                        platform::GpuHandle pixel_shader,
                        std::span<const platform::ScreenRect> regions);

}  // namespace zavo::gpu_sampling
