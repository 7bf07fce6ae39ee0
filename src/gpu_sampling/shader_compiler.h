#pragma once
// Compiling the sampling shaders at run time. The quality programs are compiled once per
// process, on first use, and their result, success or error, is kept for every later pipeline.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "gpu_sampling/gpu_error.h"
#include "platform/capture.h"

namespace zavo::gpu_sampling {

using Bytecode = std::vector<std::uint8_t>;

// `defringe_main`, `horizontal_main`, `vertical_main`, `upscale_main`, in this order.
inline constexpr std::array<const char*, 4> k_quality_entry_points = {
    "defringe_main", "horizontal_main", "vertical_main", "upscale_main"};

// The quality programs' bytecode in entry-point order, or the first compilation's error.
using SamplingShaderBytecode = Result<std::array<Bytecode, 4>, GpuError>;

// D3DCompile of `entry` for `target` ("vs_5_0", "ps_5_0"). Failures are Other, not logged:
// "D3DCompile failed: HRESULT(…); " and the compiler's messages (or the system's text for the
// code), or "D3DCompile returned no bytecode".
Result<Bytecode, GpuError> compile_shader(platform::Capture& capture, std::string_view source,
                                          std::string_view entry, std::string_view target);

// A once-only cell of the quality programs: the first user compiles, concurrent first users
// wait for that compilation, everyone gets its result.
class SamplingShaderCell {
 public:
  const SamplingShaderBytecode& get(platform::Capture& capture);

 private:
  std::once_flag once_;
  std::optional<SamplingShaderBytecode> result_;
};

// The process's cell.
SamplingShaderCell& process_sampling_shaders();

// The process's quality programs, compiled on the first call.
const SamplingShaderBytecode& compile_sampling_shaders(platform::Capture& capture);

}  // namespace zavo::gpu_sampling
