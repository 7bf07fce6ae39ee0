#pragma once
// The plan of one frame through the sampling passes, without any GPU object: which chain runs,
// whether the intermediates must be made anew, and each pass with its regions. The planner
// hands its decisions to a `PassSink` in the order they are carried out; the Direct3D executor
// is one sink, a recording one shows a test what the frame would do.
#include <cstdint>
#include <optional>
#include <span>

#include "base/result.h"
#include "gpu_sampling/gpu_error.h"
#include "gpu_sampling/regions/dirty_regions.h"

namespace zavo::gpu_sampling {

struct PassSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PassSize&, const PassSize&) = default;
};

enum class SamplingChain { Single, DefringeOnly, Reduction, Enlargement };

enum class PassProgram { Presentation, Defringe, Horizontal, Vertical, Upscale };

// Where a pass reads or writes: the frame's input view, the two intermediates, or the output.
enum class PassSurface { Input, IntermediateA, IntermediateB, Output };

struct SamplingPass {
  PassProgram program = PassProgram::Presentation;
  PassSurface input = PassSurface::Input;
  PassSurface output = PassSurface::Output;
  PassSize output_size;
  RegionList regions;  // scissor rectangles in the output's coordinates
};

// The sizes the intermediates were made for.
struct SizeCache {
  bool valid = false;
  PassSize source;
  PassSize target;
};

// What the intermediates become when the cache is rebuilt: A at the source size in
// B8G8R8A8_UNORM, B at target width × source height in R32G32B32A32_FLOAT.
struct IntermediateSizes {
  std::optional<PassSize> a;
  std::optional<PassSize> b;
  friend bool operator==(const IntermediateSizes&, const IntermediateSizes&) = default;
};

// `ScaleParameters`: the frame's source and final target size, the same for every pass.
struct ScaleParameters {
  float source_width = 0;
  float source_height = 0;
  float target_width = 0;
  float target_height = 0;
  friend bool operator==(const ScaleParameters&, const ScaleParameters&) = default;
};

class PassSink {
 public:
  virtual ~PassSink() = default;
  // Releases both intermediates and makes those asked for.
  virtual Status<GpuError> rebuild_intermediates(const IntermediateSizes& sizes) = 0;
  // Saves the context state the passes change, binds the rasterizer, writes the parameters.
  virtual void begin_passes(const ScaleParameters& parameters) = 0;
  virtual void draw_pass(const SamplingPass& pass) = 0;
  // Restores the saved state.
  virtual void end_passes() = 0;
};

SamplingChain choose_chain(bool quality, PassSize source, PassSize target);

// Plans one frame and carries it out through `sink`. Regions come in source coordinates;
// without them, or when the cache had to be rebuilt, the whole frame is drawn. Regions that
// clip to nothing end the frame before the sink sees anything but a rebuild.
Status<GpuError> plan_sampling_passes(bool quality, SizeCache& cache, PassSize source,
                                      PassSize target,
                                      std::optional<std::span<const platform::ScreenRect>> regions,
                                      PassSink& sink);

}  // namespace zavo::gpu_sampling
