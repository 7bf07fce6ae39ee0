// Turns the coloured fringes of subpixel-rendered text back to grey at the source size, and
// leaves truly coloured detail alone.

static const float3 LUMA = float3(0.2126, 0.7152, 0.0722);

float saturation(float3 c) {
  return max(c.x, max(c.y, c.z)) - min(c.x, min(c.y, c.z));
}

float channel_mean(float3 c) {
  return (c.x + c.y + c.z) / 3.0;
}

float channel(float3 c, int i) {
  return i == 0 ? c.x : (i == 1 ? c.y : c.z);
}

float neutrality(float3 c) {
  return 1.0 - smoothstep(0.02, 0.08, saturation(c));
}

// How far green lies outside the span of red and blue, relative to the saturation.
float orderError(float3 c) {
  return max(0.0, max(min(c.x, c.z) - c.y, c.y - max(c.x, c.z))) / (saturation(c) + 0.00001);
}

// The six channels of a and then b walked in R, G, B and in B, G, R order: each walk's excess
// of total variation over its end-to-end change, relative to its total variation. 0 for a walk
// that only rises or only falls.
float pairReversal(float3 a, float3 b) {
  float within = abs(a.x - a.y) + abs(a.y - a.z) + abs(b.x - b.y) + abs(b.y - b.z);
  float rgb = within + abs(a.z - b.x);
  float bgr = within + abs(a.x - b.z);
  return min(max(0.0, rgb - abs(b.z - a.x)) / (rgb + 0.00001),
             max(0.0, bgr - abs(b.x - a.z)) / (bgr + 0.00001));
}

// 1 where the neighbours that share the centre's tint agree with a subpixel ordering of the
// channels, falling to 0 where the channel order says the colour is real.
float refinementGate(int2 p, float3 centre) {
  float3 direction = centre - channel_mean(centre);
  float magnitude = length(direction);
  float order = orderError(centre);
  float reversal = 0.0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      float3 neighbour = fetch_source(p + int2(dx, dy));
      float3 other = neighbour - channel_mean(neighbour);
      float other_length = length(other);
      if (other_length < 0.25 * magnitude) continue;
      if (dot(direction, other) <= 0.95 * magnitude * other_length) continue;
      order = max(order, orderError(neighbour) * smoothstep(0.02, 0.08, saturation(neighbour)));
      if (dy == 0 && dx == -1) reversal = max(reversal, pairReversal(neighbour, centre));
      if (dy == 0 && dx == 1) reversal = max(reversal, pairReversal(centre, neighbour));
    }
  }
  return (1.0 - smoothstep(0.0025, 0.01, order)) * (1.0 - smoothstep(0.0025, 0.01, reversal));
}

// The excess variation of the channels of texels l..r walked in one order (RGB, or BGR when
// `reversed`), against a walk that falls to the extreme and rises again.
float walkError(int2 p, int l, int r, float extreme, bool reversed) {
  float total = 0.0;
  float first = 0.0;
  float previous = 0.0;
  bool started = false;
  for (int k = l; k <= r; ++k) {
    float3 texel = fetch_source(p + int2(k - 4, 0));
    for (int i = 0; i < 3; ++i) {
      float value = channel(texel, reversed ? 2 - i : i);
      if (started) {
        total += abs(value - previous);
      } else {
        first = value;
        started = true;
      }
      previous = value;
    }
  }
  return max(0.0, total - abs(first - extreme) - abs(previous - extreme)) / (total + 0.00001);
}

// Confidence that the pixel is part of a thin neutral stroke (a glyph stem) whose subpixel
// colour shows as a monotonic channel walk across it, continued on the rows above and below.
float strokeConfidence(int2 p) {
  float lumas[9];
  float neutral[9];
  for (int i = 0; i < 9; ++i) {
    float3 texel = fetch_source(p + int2(i - 4, 0));
    lumas[i] = dot(texel, LUMA);
    neutral[i] = neutrality(texel);
  }
  float confidence = 0.0;
  for (int l = 0; l <= 3; ++l) {
    for (int r = 5; r <= 8; ++r) {
      float anchors = neutral[l] * neutral[r] * (1.0 - smoothstep(0.03, 0.12, abs(lumas[l] - lumas[r])));
      if (anchors <= 0.0) continue;
      float background = (lumas[l] + lumas[r]) * 0.5;
      bool dark = lumas[4] < background;
      float direction = dark ? 1.0 : -1.0;
      float extreme = dark ? 1.0 : 0.0;
      for (int k = l; k <= r; ++k) {
        float3 texel = fetch_source(p + int2(k - 4, 0));
        extreme = dark ? min(extreme, min(texel.x, min(texel.y, texel.z)))
                       : max(extreme, max(texel.x, max(texel.y, texel.z)));
      }
      int core = l + 1;
      for (int c = l + 2; c < r; ++c) {
        if (dark ? lumas[c] < lumas[core] : lumas[c] > lumas[core]) core = c;
      }
      float error = min(walkError(p, l, r, extreme, false), walkError(p, l, r, extreme, true));
      float model = (1.0 - smoothstep(0.0025, 0.01, error)) *
                    smoothstep(0.1, 0.35, direction * (background - extreme));
      if (model <= 0.0) continue;
      float support = 0.0;
      for (int side = -1; side <= 1; side += 2) {
        for (int step = 1; step <= 16 && support < 1.0; ++step) {
          bool connected = false;
          for (int dx = -1; dx <= 1; ++dx) {
            float3 texel = fetch_source(int2(p.x + (core - 4) + dx, p.y + side * step));
            float texel_luma = dot(texel, LUMA);
            if (direction * (background - texel_luma) > 0.1) {
              connected = true;
              support = max(support, neutrality(texel) *
                                         (1.0 - smoothstep(0.015, 0.08, abs(texel_luma - extreme))));
            }
          }
          if (!connected) break;
        }
      }
      confidence = max(confidence, anchors * model * support);
    }
  }
  return confidence;
}

float4 defringe_main(VertexOutput input) TARGET_SEMANTIC {
  int2 p = pixel_of(input);
  float4 texel = source_texture.Load(int3(p.x, p.y, 0));
  float3 colour = rgb_of(texel);
  if (saturation(colour) == 0.0) return texel;

  float lumas[7];
  float neutral[7];
  for (int i = 0; i < 7; ++i) {
    float3 t = fetch_source(p + int2(i - 3, 0));
    lumas[i] = dot(t, LUMA);
    neutral[i] = neutrality(t);
  }
  float centre_luma = lumas[3];
  float3 chroma = colour - centre_luma;
  float magnitude = length(chroma);

  float confidence = 0.0;
  for (int l = 0; l <= 2; ++l) {
    for (int r = 4; r <= 6; ++r) {
      float anchors = neutral[l] * neutral[r];
      if (anchors <= 0.0) continue;
      float lo = min(lumas[l], lumas[r]);
      float hi = max(lumas[l], lumas[r]);
      float in_range = 1.0 - smoothstep(0.015, 0.08, max(lo - centre_luma, centre_luma - hi));
      float edge = smoothstep(0.1, 0.35, hi - lo) * in_range;
      float same_background = 1.0 - smoothstep(0.03, 0.12, hi - lo);
      float background = (lumas[l] + lumas[r]) * 0.5;
      float excursion = centre_luma - background;
      // A second texel between the anchors whose chroma opposes the centre's: the two halves
      // of one subpixel-rendered stroke.
      float evidence = 0.0;
      if (same_background > 0.0) {
        for (int j = l + 1; j < r; ++j) {
          if (j == 3) continue;
          float3 other = fetch_source(p + int2(j - 3, 0));
          float3 other_chroma = other - lumas[j];
          float other_length = length(other_chroma);
          if (other_length < 0.000001) continue;
          if ((lumas[j] - background) * excursion <= 0.0) continue;
          float opposition = -dot(chroma, other_chroma) / (magnitude * other_length);
          float balance = min(magnitude, other_length) / max(magnitude, other_length);
          float stroke = smoothstep(0.1, 0.35, min(abs(excursion), abs(lumas[j] - background)));
          evidence = max(evidence, stroke * smoothstep(0.55, 0.92, opposition) *
                                       smoothstep(0.12, 0.5, balance));
        }
      }
      confidence = max(confidence, anchors * max(edge, same_background * evidence));
    }
  }

  float gate = refinementGate(p, colour);
  if (gate > 0.0 && confidence < 1.0 && saturation(colour) >= 0.08) {
    confidence = max(confidence, strokeConfidence(p));
  }
  confidence *= gate;
  float3 grey = float3(centre_luma, centre_luma, centre_luma);
  return float4(lerp(colour, grey, 0.96 * confidence), texel.w);
}
