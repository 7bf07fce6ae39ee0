#pragma once
// The HLSL texts of the sampling passes, embedded in the program: the presentation shader
// (`vertex_main`, `pixel_main`) and the sampling source of quality mode, which is the prelude
// with the upscale filter's weight table, the filter source and the defringe source.
#include <array>
#include <string>
#include <string_view>

namespace zavo::gpu_sampling {

inline constexpr double k_ewa_radius = 3.65387701988;
inline constexpr double k_ewa_first = 1.07883012295;

// The radial weight of the upscale filter at i × radius ÷ 255, for i in 0..255: the jinc
// windowed by a wider jinc, truncated at the radius.
const std::array<float, 256>& ewa_lut();

std::string_view presentation_shader();
std::string_view filter_source();
std::string_view defringe_source();
// The declarations every quality program shares and the weight table.
std::string sampling_prelude();
// Prelude, filter source and defringe source, joined with line feeds.
std::string sampling_source();

}  // namespace zavo::gpu_sampling
