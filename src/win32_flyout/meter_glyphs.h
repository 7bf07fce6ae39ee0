#pragma once
// The frame-rate meter's drawing, shared by the taskbar meter and the window's meter: three
// seven-segment digit cells, what they show, which segments each glyph lights, where each
// segment lies in its cell and the two colours it is drawn in, from the one set of values both
// read. Pure values, any thread.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace zavo::win32_flyout {

// Glyph codes: the digits 0 to 9 as themselves, then the letters and the dash.
inline constexpr int k_glyph_e = 10;
inline constexpr int k_glyph_r = 11;
inline constexpr int k_glyph_dash = 12;
inline constexpr int k_glyph_n = 13;
inline constexpr int k_glyph_a = 14;

// Lit segments per glyph code, bit 0 for a up to bit 6 for g.
inline constexpr std::array<std::uint8_t, 15> k_meter_glyph_patterns{
    0b0111111,  // 0: a b c d e f
    0b0000110,  // 1: b c
    0b1011011,  // 2: a b d e g
    0b1001111,  // 3: a b c d g
    0b1100110,  // 4: b c f g
    0b1101101,  // 5: a c d f g
    0b1111101,  // 6: a c d e f g
    0b0000111,  // 7: a b c
    0b1111111,  // 8: all
    0b1101111,  // 9: a b c d f g
    0b1111001,  // E: a d e f g
    0b1010000,  // r: e g
    0b1000000,  // -: g
    0b1010100,  // n: c e g
    0b1110111,  // A: a b c e f g
};

// Whether `glyph` lights segment `segment` (0 for a up to 6 for g); codes and segments outside
// the table light nothing.
constexpr bool meter_segment_lit(int glyph, int segment) {
  if (glyph < 0 || glyph >= static_cast<int>(k_meter_glyph_patterns.size())) return false;
  if (segment < 0 || segment >= 7) return false;
  return ((k_meter_glyph_patterns[static_cast<std::size_t>(glyph)] >> segment) & 1) != 0;
}

// A segment inside the 14 × 24 digit cell, in units.
struct MeterSegment {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
inline constexpr std::array<MeterSegment, 7> k_meter_segments{{
    {2, 0, 10, 2},   // a, top
    {12, 2, 2, 9},   // b, upper right
    {12, 13, 2, 9},  // c, lower right
    {2, 22, 10, 2},  // d, bottom
    {0, 13, 2, 9},   // e, lower left
    {0, 2, 2, 9},    // f, upper left
    {2, 11, 10, 2},  // g, middle
}};

// The selected group's frame rate and the flags that decide what the meter shows.
struct MeterValues {
  std::int32_t frame_rate = 0;
  bool frame_rate_known = false;
  bool mapping_running = false;
  bool output_error = false;
  bool stream_only_without_local_rate = false;
  friend bool operator==(const MeterValues&, const MeterValues&) = default;
};

// What the meter shows, most urgent first: the group's output error ("Err"), a stream-only
// output without a local rate ("nAn"), no rate while nothing runs or the rate is not known
// ("---"), else the rate.
enum class MeterShows { Error, StreamOnly, Nothing, Rate };

constexpr MeterShows meter_shows(const MeterValues& values) {
  if (values.output_error) return MeterShows::Error;
  if (values.stream_only_without_local_rate) return MeterShows::StreamOnly;
  if (!values.mapping_running || !values.frame_rate_known) return MeterShows::Nothing;
  return MeterShows::Rate;
}

// The rate as the three digits show it.
constexpr int meter_rate(int frame_rate) {
  return std::clamp(frame_rate, 0, 999);
}

// The glyph codes of the hundreds, tens and ones cells.
constexpr std::array<int, 3> meter_glyphs(const MeterValues& values) {
  switch (meter_shows(values)) {
    case MeterShows::Error:
      return {k_glyph_e, k_glyph_r, k_glyph_r};
    case MeterShows::StreamOnly:
      return {k_glyph_n, k_glyph_a, k_glyph_n};
    case MeterShows::Nothing:
      return {k_glyph_dash, k_glyph_dash, k_glyph_dash};
    case MeterShows::Rate:
      break;
  }
  const int rate = meter_rate(values.frame_rate);
  return {rate / 100, rate / 10 % 10, rate % 10};
}

// The background the meter is drawn on: the window's scheme, or the taskbar's theme.
enum class MeterScheme { Dark, Light };

// The segments' colour as 0xRRGGBB: the error colour while the group's output failed, else the
// strong neutral, each in its form for a dark and for a light background.
struct MeterColour {
  std::uint32_t on_dark;
  std::uint32_t on_light;
};
inline constexpr MeterColour k_meter_error_colour{0xFFB4AB, 0xBA1A1A};
inline constexpr MeterColour k_meter_neutral_colour{0xCACACA, 0x343236};

constexpr std::uint32_t meter_colour(const MeterValues& values, MeterScheme scheme) {
  const MeterColour& colour = values.output_error ? k_meter_error_colour : k_meter_neutral_colour;
  return scheme == MeterScheme::Dark ? colour.on_dark : colour.on_light;
}

}  // namespace zavo::win32_flyout
