#pragma once
// The CPU form of pixel shader programs, for a backend that draws without a GPU: the simulated
// machine is handed them by whoever builds it. A pixel is shaded from its SV_POSITION and
// TEXCOORD0, the 16 bytes of constant buffer b0 read as four floats, and the texture of slot t0
// (sampled through slot s0 with a linear, clamping filter).
#include <array>
#include <cstdint>
#include <string_view>

namespace zavo::platform {

struct ReferenceTexture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  const std::array<float, 4>* texels = nullptr;  // rows top first, RGBA
};
struct ReferencePixel {
  std::array<float, 4> position{};
  std::array<float, 2> uv{};
  std::array<float, 4> constants{};
};
class ReferencePrograms {
 public:
  virtual ~ReferencePrograms() = default;
  // Whether `entry` is one of these programs.
  virtual bool has(std::string_view entry) const = 0;
  // RGBA of one pixel shaded by `entry`.
  virtual std::array<float, 4> shade(std::string_view entry, const ReferencePixel& pixel,
                                     const ReferenceTexture& texture) const = 0;
};

}  // namespace zavo::platform
