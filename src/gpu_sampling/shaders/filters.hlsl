// The reduction and enlargement filters of quality mode. They read the pass's input texel by
// texel; coordinates outside the frame read its nearest edge texel.

static const float PI = 3.141592653589793;

float luma(float3 c) {
  return dot(c, float3(0.2126, 0.7152, 0.0722));
}

float3 rgb_of(float4 c) {
  return float3(c.x, c.y, c.z);
}

int2 pixel_of(VertexOutput input) {
  return int2(int(floor(input.position.x)), int(floor(input.position.y)));
}

float3 fetch_source(int2 p) {
  int x = clamp(p.x, 0, int(source_size.x) - 1);
  int y = clamp(p.y, 0, int(source_size.y) - 1);
  return rgb_of(source_texture.Load(int3(x, y, 0)));
}

float3 bilinear(float2 p) {
  float2 base = floor(p);
  float2 f = p - base;
  int2 b = int2(int(base.x), int(base.y));
  float3 top = lerp(fetch_source(b), fetch_source(b + int2(1, 0)), f.x);
  float3 bottom = lerp(fetch_source(b + int2(0, 1)), fetch_source(b + int2(1, 1)), f.x);
  return lerp(top, bottom, f.y);
}

float lanczos(float x) {
  if (abs(x) >= 3.0) return 0.0;
  if (abs(x) < 0.0000001) return 1.0;
  float t = PI * x;
  return (sin(t) / t) * (sin(t / 3.0) / (t / 3.0));
}

// A reduction stretches the kernel by the reduction factor, so that every source texel counts.
float4 horizontal_main(VertexOutput input) TARGET_SEMANTIC {
  int2 p = pixel_of(input);
  float scale = source_size.x / target_size.x;
  float centre = (p.x + 0.5) * scale - 0.5;
  float stretch = max(scale, 1.0);
  int first = int(floor(centre - 3.0 * stretch)) + 1;
  int last = int(floor(centre + 3.0 * stretch));
  float3 sum = float3(0.0, 0.0, 0.0);
  float weights = 0.0;
  for (int x = first; x <= last; ++x) {
    float w = lanczos((x - centre) / stretch);
    sum += fetch_source(int2(x, p.y)) * w;
    weights += w;
  }
  // Unclamped: the float intermediate keeps the overshoot for the vertical pass.
  return float4(sum / weights, 1.0);
}

// Reads the horizontal result, which is target width wide: only its rows are clamped.
float4 vertical_main(VertexOutput input) TARGET_SEMANTIC {
  int2 p = pixel_of(input);
  float scale = source_size.y / target_size.y;
  float centre = (p.y + 0.5) * scale - 0.5;
  float stretch = max(scale, 1.0);
  int first = int(floor(centre - 3.0 * stretch)) + 1;
  int last = int(floor(centre + 3.0 * stretch));
  float3 sum = float3(0.0, 0.0, 0.0);
  float weights = 0.0;
  for (int y = first; y <= last; ++y) {
    float w = lanczos((y - centre) / stretch);
    int row = clamp(y, 0, int(source_size.y) - 1);
    sum += rgb_of(source_texture.Load(int3(p.x, row, 0))) * w;
    weights += w;
  }
  return float4(saturate(sum / weights), 1.0);
}

float radial_weight(float d) {
  float position = d / EWA_RADIUS * 255.0;
  int i = min(int(floor(position)), 255);
  int j = min(i + 1, 255);
  return lerp(EWA_LUT[i], EWA_LUT[j], position - i);
}

float3 power32(float3 v) {
  float3 p = v * v;
  p = p * p;
  p = p * p;
  p = p * p;
  return p * p;
}

float limit_channel(float value, float lo, float hi) {
  return lo > hi ? (lo + hi) * 0.5 : clamp(value, lo, hi);
}

// The elliptical-weighted average, held between soft local bounds of its central lobe so that
// the ringing of the negative lobes cannot overshoot an edge.
float3 ewa(float2 c) {
  float2 base = floor(c);
  float2 f = c - base;
  int2 b = int2(int(base.x), int(base.y));
  float3 sum = float3(0.0, 0.0, 0.0);
  float weights = 0.0;
  float3 dark_sum = float3(0.0, 0.0, 0.0);
  float3 dark_weights = float3(0.0, 0.0, 0.0);
  float3 light_sum = float3(0.0, 0.0, 0.0);
  float3 light_weights = float3(0.0, 0.0, 0.0);
  for (int y = -3; y <= 4; ++y) {
    for (int x = -3; x <= 4; ++x) {
      float d = length(float2(x, y) - f);
      if (d >= EWA_RADIUS) continue;
      float w = radial_weight(d);
      float3 colour = fetch_source(b + int2(x, y));
      sum += colour * w;
      weights += w;
      if (d <= EWA_FIRST) {
        float3 wd = power32(float3(1.1, 1.1, 1.1) - colour) * w;
        float3 wl = power32(colour + 0.1) * w;
        dark_sum += wd * (1.0 - colour);
        dark_weights += wd;
        light_sum += wl * colour;
        light_weights += wl;
      }
    }
  }
  float3 value = sum / weights;
  float3 lo = 1.0 - dark_sum / dark_weights;
  float3 hi = light_sum / light_weights;
  float3 limited = float3(limit_channel(value.x, lo.x, hi.x), limit_channel(value.y, lo.y, hi.y),
                          limit_channel(value.z, lo.z, hi.z));
  return saturate(lerp(value, limited, 0.8));
}

bool is_grey(float3 c) {
  return c.x == c.y && c.z == c.y;
}

// The sharp filter's luma with the smooth filter's chroma.
float4 upscale_main(VertexOutput input) TARGET_SEMANTIC {
  float2 p = float2(floor(input.position.x), floor(input.position.y));
  float2 centre = (p + float2(0.5, 0.5)) * source_size / target_size - float2(0.5, 0.5);
  float3 detail = ewa(centre);
  float3 base = bilinear(centre);
  float3 result = detail;
  if (!is_grey(detail) || !is_grey(base)) result = saturate(luma(detail) + base - luma(base));
  return float4(result, 1.0);
}

// Never compiled; kept to check a pass's plumbing by eye.
float4 identity_main(VertexOutput input) TARGET_SEMANTIC {
  int2 p = pixel_of(input);
  return source_texture.Load(int3(p.x, p.y, 0));
}
