/*
 * Computes the upscale weights on the CPU and assembles the HLSL for the quality programs. The
 * weights are built once, then printed as float literals into the prelude, which comes ahead of
 * the filter and defringe texts.
 */
#include "gpu_sampling/shader_texts.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace zavo::gpu_sampling {
namespace {

// Evaluates 2·J1(πx)/(πx). Zero gets its limit, 1, because the division would yield NaN.
double jinc(double x) {
  if (x == 0) return 1.0;
  const double t = std::numbers::pi * x;
  return 2.0 * std::cyl_bessel_j(1.0, t) / t;
}

std::string float_text(float value) {
  char buffer[32];
  // Writes the shortest digits that read back as the same float, whatever the locale.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)error;
  std::string text(buffer, end);
  // HLSL reads "1" as an integer; every literal here is a float.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

const std::array<float, 256>& ewa_lut() {
  static const std::array<float, 256> table = [] {
    constexpr double b = 0.8845120932605005;
    constexpr double z1 = 1.2196698912665045;
    constexpr double z4 = 4.2410628637960699;
    std::array<float, 256> built{};
    for (int i = 0; i < 256; ++i) {
      // Index 0 gives 1 and index 255 lands on the radius. The window factor would reach zero at d
      // = b·z4, about 3.751, so the cut at about 3.654 comes slightly before it.
      const double d = i * k_ewa_radius / 255.0;
      built[i] = static_cast<float>(jinc(d / b) * jinc((d / b) * z1 / z4));
    }
    return built;
  }();
  return table;
}

std::string sampling_prelude() {
  // The radius literal below repeats k_ewa_radius; change both together, or the table's spacing no
  // longer matches the shader's radius.
  std::string text =
      "Texture2D<float4> source_texture : register(t0);\n"
      "\n"
      "cbuffer ScaleParameters : register(b0) {\n"
      "  float2 source_size;\n"
      "  float2 target_size;\n"
      "};\n"
      "\n"
      "struct VertexOutput {\n"
      "  float4 position : SV_POSITION;\n"
      "  float2 uv : TEXCOORD0;\n"
      "};\n"
      "\n"
      "#define TARGET_SEMANTIC : SV_TARGET\n"
      "\n"
      "static const float EWA_RADIUS = 3.65387701988;\n"
      "static const float EWA_FIRST = 1.07883012295;\n"
      "// The upscale filter's radial weight at i * EWA_RADIUS / 255.\n"
      "static const float EWA_LUT[256] = {";
  const auto& table = ewa_lut();
  for (std::size_t i = 0; i < table.size(); ++i) {
    text += i % 6 == 0 ? "\n  " : " ";
    text += float_text(table[i]);
    if (i + 1 < table.size()) text += ",";
  }
  text += "\n};\n";
  return text;
}

std::string sampling_source() {
  std::string text = sampling_prelude();
  text += '\n';
  text += filter_source();
  text += '\n';
  text += defringe_source();
  return text;
}

}  // namespace zavo::gpu_sampling
