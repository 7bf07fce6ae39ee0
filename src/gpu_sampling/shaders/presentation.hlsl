// The full-screen vertex shader of every pass, and the single pass of high-performance mode.
#ifndef ZAVO_CPU_REFERENCE
Texture2D<float4> source_texture : register(t0);
SamplerState source_sampler : register(s0);

cbuffer ScaleParameters : register(b0) {
  float2 source_size;
  float2 target_size;
};

struct VertexOutput {
  float4 position : SV_POSITION;
  float2 uv : TEXCOORD0;
};

#define TARGET_SEMANTIC : SV_TARGET

// One triangle over the whole viewport; uv (0, 0) is the output's top-left corner.
VertexOutput vertex_main(uint id : SV_VertexID) {
  float2 clip = float2(id == 2 ? 3.0 : -1.0, id == 1 ? 3.0 : -1.0);
  VertexOutput output;
  output.position = float4(clip.x, clip.y, 0.0, 1.0);
  output.uv = float2((clip.x + 1.0) * 0.5, (1.0 - clip.y) * 0.5);
  return output;
}
#endif

// The exact area average applies to reductions by more than AREA_MIN_SCALE and at most
// AREA_MAX_SCALE on both axes; the comparisons are made in float.
static const float AREA_MIN_SCALE = 1.0001;
static const float AREA_MAX_SCALE = 2.0;

float presentation_luma(float3 c) {
  return dot(c, float3(0.2126, 0.7152, 0.0722));
}

float3 colour_of(float4 c) {
  return float3(c.x, c.y, c.z);
}

// One axis of the exact area average: the two taps that cover the output pixel's footprint of
// at most three source texels, as (first position, its weight, second position, its weight).
float4 area_axis(float p, float scale) {
  float first = p * scale;
  float last = (p + 1.0) * scale;
  float base = floor(first);
  float span = last - first;
  float c0 = max(0.0, min(last, base + 1.0) - max(first, base)) / span;
  float c1 = max(0.0, min(last, base + 2.0) - max(first, base + 1.0)) / span;
  float c2 = max(0.0, min(last, base + 3.0) - max(first, base + 2.0)) / span;
  float pair = c0 + c1;
  float position = pair > 0.0 ? base + 0.5 + c1 / pair : base + 0.5;
  return float4(position, pair, base + 2.5, c2);
}

float4 exact_area(float2 p, float2 scale) {
  float4 ax = area_axis(p.x, scale.x);
  float4 ay = area_axis(p.y, scale.y);
  float2 x_positions = float2(ax.x, ax.z) / source_size.x;
  float2 y_positions = float2(ay.x, ay.z) / source_size.y;
  float4 sum = float4(0.0, 0.0, 0.0, 0.0);
  sum += source_texture.SampleLevel(source_sampler, float2(x_positions.x, y_positions.x), 0) *
         (ax.y * ay.y);
  sum += source_texture.SampleLevel(source_sampler, float2(x_positions.y, y_positions.x), 0) *
         (ax.w * ay.y);
  sum += source_texture.SampleLevel(source_sampler, float2(x_positions.x, y_positions.y), 0) *
         (ax.y * ay.w);
  sum += source_texture.SampleLevel(source_sampler, float2(x_positions.y, y_positions.y), 0) *
         (ax.w * ay.w);
  return sum;
}

// Pulls the chroma of the area colour towards that of its horizontal neighbourhood where the
// neighbourhood is nearly grey: what is left of subpixel text colour after the reduction.
float4 suppress_subpixel_fringe(float4 area, float2 p) {
  float2 uv = (p + float2(0.5, 0.5)) / target_size;
  float half_texel = 0.5 / source_size.x;
  float4 left = source_texture.SampleLevel(source_sampler, float2(uv.x - half_texel, uv.y), 0);
  float4 right = source_texture.SampleLevel(source_sampler, float2(uv.x + half_texel, uv.y), 0);
  float3 a = colour_of(area);
  float3 low = (colour_of(left) + a * 2.0 + colour_of(right)) / 4.0;
  float area_luma = presentation_luma(a);
  float3 area_chroma = a - area_luma;
  float3 low_chroma = low - presentation_luma(low);
  float neighbourhood = max(low.x, max(low.y, low.z)) - min(low.x, min(low.y, low.z));
  float difference = length(area_chroma - low_chroma);
  float gate =
      saturate(difference * 8.0) * (1.0 - smoothstep(0.04, 0.18, neighbourhood)) * 0.85;
  return float4(saturate(area_luma + lerp(area_chroma, low_chroma, gate)), area.w);
}

float4 pixel_main(VertexOutput input) TARGET_SEMANTIC {
  float2 scale = source_size / target_size;
  if (scale.x > AREA_MIN_SCALE && scale.x <= AREA_MAX_SCALE && scale.y > AREA_MIN_SCALE &&
      scale.y <= AREA_MAX_SCALE) {
    float2 p = float2(floor(input.position.x), floor(input.position.y));
    return suppress_subpixel_fringe(exact_area(p, scale), p);
  }
  return source_texture.SampleLevel(source_sampler, input.uv, 0);
}
