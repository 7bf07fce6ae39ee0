/*
 * Runs the sampling shaders on the CPU by including their HLSL bodies as C++. A table maps entry
 * names to the resulting functions, and Programs looks a name up, loads the pixel's inputs into
 * the variables the shaders share, and calls the function. The inclusion order matters, since a
 * body can use only what was declared above it.
 */
#include "gpu_sampling/reference_programs.h"

#include <string_view>

#include "gpu_sampling/shader_texts.h"
#include "gpu_sampling/shaders/hlsl_shim.h"

namespace zavo::gpu_sampling::hlsl {

namespace presentation_program {
#define ZAVO_CPU_REFERENCE
#include "gpu_sampling/shaders/presentation.hlsl"
}  // namespace presentation_program

namespace quality_program {
// Defined ahead of the includes so that the bodies below can refer to these names.
static const float EWA_RADIUS = static_cast<float>(k_ewa_radius);
static const float EWA_FIRST = static_cast<float>(k_ewa_first);
static const float* const EWA_LUT = ewa_lut().data();
// In the order of the sampling source: the defringe pass reads through the filters' fetch.
#include "gpu_sampling/shaders/filters.hlsl"

#include "gpu_sampling/shaders/defringe.hlsl"
}  // namespace quality_program

namespace {

using Program = float4 (*)(VertexOutput);

struct Entry {
  std::string_view name;
  Program program;
};

// The two namespaces keep the presentation body's definitions apart from those of the quality
// bodies, so equal names do not clash.
const Entry k_entries[] = {
    {"pixel_main", presentation_program::pixel_main},
    {"defringe_main", quality_program::defringe_main},
    {"horizontal_main", quality_program::horizontal_main},
    {"vertical_main", quality_program::vertical_main},
    {"upscale_main", quality_program::upscale_main},
    {"identity_main", quality_program::identity_main},
};

Program find(std::string_view name) {
  for (const Entry& entry : k_entries) {
    if (entry.name == name) return entry.program;
  }
  return nullptr;
}

class Programs final : public platform::ReferencePrograms {
 public:
  bool has(std::string_view entry) const override { return find(entry) != nullptr; }

  std::array<float, 4> shade(std::string_view entry, const platform::ReferencePixel& pixel,
                             const platform::ReferenceTexture& texture) const override {
    const Program program = find(entry);
    // An unknown name yields four zeros, which looks like a transparent black pixel; `has` tells
    // the two apart.
    if (program == nullptr) return {};
    // A program's only argument is the VertexOutput, so the texture and both sizes must be in
    // place before the call.
    source_texture.texture = &texture;
    // The constants come in the order of ScaleParameters: source width, source height, target
    // width, target height.
    source_size = float2(pixel.constants[0], pixel.constants[1]);
    target_size = float2(pixel.constants[2], pixel.constants[3]);
    VertexOutput input;
    input.position =
        float4(pixel.position[0], pixel.position[1], pixel.position[2], pixel.position[3]);
    input.uv = float2(pixel.uv[0], pixel.uv[1]);
    const float4 out = program(input);
    return {out.x, out.y, out.z, out.w};
  }
};

}  // namespace
}  // namespace zavo::gpu_sampling::hlsl

namespace zavo::gpu_sampling {

const platform::ReferencePrograms& sampling_reference_programs() {
  static const hlsl::Programs programs;
  return programs;
}

}  // namespace zavo::gpu_sampling
