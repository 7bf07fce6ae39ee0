#pragma once
// Just enough of HLSL for the shader bodies to compile as C++: the vector types with their
// arithmetic, the intrinsics the bodies call, and the input texture and constants of the pass
// being shaded (per thread). The bodies only use the plain component names x, y, z and w, and
// construct vectors explicitly, so no swizzle or scalar promotion is needed here.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "platform/reference_programs.h"

// An entry point's return semantic; HLSL's own prelude defines it as ": SV_TARGET".
#define TARGET_SEMANTIC

namespace zavo::gpu_sampling::hlsl {

struct float2 {
  float x = 0, y = 0;
  float2() = default;
  float2(float x_, float y_) : x(x_), y(y_) {}
  static constexpr int size = 2;
  float& at(int i) { return i == 0 ? x : y; }
};
struct float3 {
  float x = 0, y = 0, z = 0;
  float3() = default;
  float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  static constexpr int size = 3;
  float& at(int i) { return i == 0 ? x : (i == 1 ? y : z); }
};
struct float4 {
  float x = 0, y = 0, z = 0, w = 0;
  float4() = default;
  float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  float4(float3 c, float w_) : x(c.x), y(c.y), z(c.z), w(w_) {}
  static constexpr int size = 4;
  float& at(int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
};
struct int2 {
  int x = 0, y = 0;
  int2() = default;
  int2(int x_, int y_) : x(x_), y(y_) {}
};
struct int3 {
  int x = 0, y = 0, z = 0;
  int3(int x_, int y_, int z_) : x(x_), y(y_), z(z_) {}
};
inline int2 operator+(int2 a, int2 b) {
  return {a.x + b.x, a.y + b.y};
}

template <class V>
concept Vector = requires {
  V::size;
};

template <Vector V, class F>
V each(V a, F f) {
  for (int i = 0; i < V::size; ++i) a.at(i) = f(a.at(i));
  return a;
}
template <Vector V, class F>
V each(V a, V b, F f) {
  for (int i = 0; i < V::size; ++i) a.at(i) = f(a.at(i), b.at(i));
  return a;
}

template <Vector V>
V operator+(V a, V b) {
  return each(a, b, [](float p, float q) { return p + q; });
}
template <Vector V>
V operator-(V a, V b) {
  return each(a, b, [](float p, float q) { return p - q; });
}
template <Vector V>
V operator*(V a, V b) {
  return each(a, b, [](float p, float q) { return p * q; });
}
template <Vector V>
V operator/(V a, V b) {
  return each(a, b, [](float p, float q) { return p / q; });
}
template <Vector V>
V operator+(V a, float s) {
  return each(a, [s](float p) { return p + s; });
}
template <Vector V>
V operator+(float s, V a) {
  return a + s;
}
template <Vector V>
V operator-(V a, float s) {
  return each(a, [s](float p) { return p - s; });
}
template <Vector V>
V operator-(float s, V a) {
  return each(a, [s](float p) { return s - p; });
}
template <Vector V>
V operator*(V a, float s) {
  return each(a, [s](float p) { return p * s; });
}
template <Vector V>
V operator*(float s, V a) {
  return a * s;
}
template <Vector V>
V operator/(V a, float s) {
  return each(a, [s](float p) { return p / s; });
}
template <Vector V>
V operator-(V a) {
  return each(a, [](float p) { return -p; });
}
template <Vector V>
V& operator+=(V& a, V b) {
  return a = a + b;
}
template <Vector V>
V& operator-=(V& a, V b) {
  return a = a - b;
}
template <Vector V>
V& operator*=(V& a, float s) {
  return a = a * s;
}

inline float floor(float v) {
  return std::floor(v);
}
inline float frac(float v) {
  return v - std::floor(v);
}
inline float abs(float v) {
  return std::fabs(v);
}
inline float sin(float v) {
  return std::sin(v);
}
inline float sqrt(float v) {
  return std::sqrt(v);
}
// Scalars mix float and double literals as HLSL mixes float and int: every mix with a
// floating-point operand computes in float.
template <class A, class B>
concept Scalars = std::is_arithmetic_v<A> && std::is_arithmetic_v<B> &&
    (std::is_floating_point_v<A> || std::is_floating_point_v<B>);

template <class A, class B>
requires Scalars<A, B>
float min(A a, B b) {
  const float p = static_cast<float>(a), q = static_cast<float>(b);
  return p < q ? p : q;
}
template <class A, class B>
requires Scalars<A, B>
float max(A a, B b) {
  const float p = static_cast<float>(a), q = static_cast<float>(b);
  return p > q ? p : q;
}
inline int min(int a, int b) {
  return a < b ? a : b;
}
inline int max(int a, int b) {
  return a > b ? a : b;
}
inline float clamp(float v, float lo, float hi) {
  return min(max(v, lo), hi);
}
inline int clamp(int v, int lo, int hi) {
  return min(max(v, lo), hi);
}
inline float saturate(float v) {
  return clamp(v, 0.0f, 1.0f);
}
inline float lerp(float a, float b, float t) {
  return a + (b - a) * t;
}
inline float smoothstep(float lo, float hi, float v) {
  const float t = saturate((v - lo) / (hi - lo));
  return t * t * (3.0f - 2.0f * t);
}

template <Vector V>
V floor(V a) {
  return each(a, [](float p) { return floor(p); });
}
template <Vector V>
V frac(V a) {
  return each(a, [](float p) { return frac(p); });
}
template <Vector V>
V abs(V a) {
  return each(a, [](float p) { return abs(p); });
}
template <Vector V>
V saturate(V a) {
  return each(a, [](float p) { return saturate(p); });
}
template <Vector V>
V min(V a, V b) {
  return each(a, b, [](float p, float q) { return min(p, q); });
}
template <Vector V>
V max(V a, V b) {
  return each(a, b, [](float p, float q) { return max(p, q); });
}
template <Vector V>
V lerp(V a, V b, float t) {
  return a + (b - a) * t;
}
template <Vector V>
float dot(V a, V b) {
  float sum = 0;
  for (int i = 0; i < V::size; ++i) sum += a.at(i) * b.at(i);
  return sum;
}
template <Vector V>
float length(V a) {
  return sqrt(dot(a, a));
}

// The pass's input (slot t0) and its linear, clamping sampler (slot s0).
struct SamplerState {};
struct Texture2D {
  const platform::ReferenceTexture* texture = nullptr;

  // Out of range reads 0, as on the GPU.
  float4 Load(int3 p) const {
    if (p.x < 0 || p.y < 0 || p.x >= texture->width || p.y >= texture->height) return {};
    const auto& t = texture->texels[static_cast<std::size_t>(p.y) * texture->width + p.x];
    return {t[0], t[1], t[2], t[3]};
  }
  // Bilinear between the texel centres, the coordinates clamped to the edge texels.
  float4 SampleLevel(SamplerState, float2 uv, float) const {
    const float px = uv.x * texture->width - 0.5f;
    const float py = uv.y * texture->height - 0.5f;
    const float bx = std::floor(px);
    const float by = std::floor(py);
    const float fx = px - bx;
    const float fy = py - by;
    auto at = [this](float x, float y) {
      const int cx = std::clamp(static_cast<int>(x), 0, texture->width - 1);
      const int cy = std::clamp(static_cast<int>(y), 0, texture->height - 1);
      return Load(int3(cx, cy, 0));
    };
    const float4 top = lerp(at(bx, by), at(bx + 1, by), fx);
    const float4 bottom = lerp(at(bx, by + 1), at(bx + 1, by + 1), fx);
    return lerp(top, bottom, fy);
  }
};

struct VertexOutput {
  float4 position;
  float2 uv;
};

// What the pass being shaded on this thread reads.
inline thread_local Texture2D source_texture;
inline thread_local SamplerState source_sampler;
inline thread_local float2 source_size;
inline thread_local float2 target_size;

}  // namespace zavo::gpu_sampling::hlsl
