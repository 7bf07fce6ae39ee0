/*
 * Lays out a 128-byte EDID base block in one pass over a zeroed buffer, so bytes it doesn't set
 * stay zero. Identity and size come first, then the native mode as a detailed timing, the name
 * descriptor and the checksum.
 */
#include <algorithm>
#include <cmath>

#include "platform/sim/display_model.h"

namespace zavo::platform::sim {

std::vector<std::uint8_t> build_edid(std::uint32_t width, std::uint32_t height,
                                     std::uint32_t refresh_millihz, double width_mm,
                                     double height_mm, std::uint32_t serial) {
  std::vector<std::uint8_t> e(128, 0);
  const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), e.begin());
  // Manufacturer "ZVS" in five-bit letters.
  const std::uint16_t maker =
      static_cast<std::uint16_t>((('Z' - '@') << 10) | (('V' - '@') << 5) | ('S' - '@'));
  // The maker code is stored high byte first, unlike the serial below, which goes low byte first.
  e[8] = static_cast<std::uint8_t>(maker >> 8);
  e[9] = static_cast<std::uint8_t>(maker);
  e[10] = static_cast<std::uint8_t>(width);
  e[11] = static_cast<std::uint8_t>(height);
  for (int i = 0; i < 4; ++i) e[12 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
  e[16] = 1;
  e[17] = 36;  // 2026
  e[18] = 1;
  e[19] = 4;
  e[20] = 0xA5;
  // Whole centimetres, held at 255 to fit the byte: 527 mm gives 53.
  e[21] = static_cast<std::uint8_t>(std::min(255.0, std::round(width_mm / 10.0)));
  e[22] = static_cast<std::uint8_t>(std::min(255.0, std::round(height_mm / 10.0)));
  e[23] = 0x78;
  e[24] = 0x0A;  // preferred timing is the native mode
  // The pair 01 01 marks a standard timing slot as unused.
  for (int i = 38; i < 54; ++i) e[i] = 0x01;

  // Detailed timing: reduced blanking.
  const std::uint32_t h_blank = 160, v_blank = 41;
  const std::uint64_t total = std::uint64_t{width + h_blank} * (height + v_blank);
  // In units of 10 kHz, rounded: 1920x1080 at 60000 gives 2080 * 1121 * 60 = 139900800 Hz, stored
  // as 13990.
  std::uint64_t clock = (total * refresh_millihz / 1000 + 5000) / 10000;
  // Keeps the clock within its two bytes instead of letting it wrap.
  clock = std::min<std::uint64_t>(clock, 0xFFFF);
  const unsigned hmm = static_cast<unsigned>(std::lround(width_mm));
  const unsigned vmm = static_cast<unsigned>(std::lround(height_mm));
  std::uint8_t* d = &e[54];
  d[0] = static_cast<std::uint8_t>(clock);
  d[1] = static_cast<std::uint8_t>(clock >> 8);
  d[2] = static_cast<std::uint8_t>(width);
  d[3] = static_cast<std::uint8_t>(h_blank);
  // Upper four bits of each value share a byte: width 1920 (0x780) and blanking 160 give 0x70.
  d[4] = static_cast<std::uint8_t>(((width >> 8) & 0xF) << 4 | ((h_blank >> 8) & 0xF));
  d[5] = static_cast<std::uint8_t>(height);
  d[6] = static_cast<std::uint8_t>(v_blank);
  d[7] = static_cast<std::uint8_t>(((height >> 8) & 0xF) << 4 | ((v_blank >> 8) & 0xF));
  d[8] = 48;
  d[9] = 32;
  d[10] = (3 << 4) | 5;
  d[12] = static_cast<std::uint8_t>(hmm);
  d[13] = static_cast<std::uint8_t>(vmm);
  d[14] = static_cast<std::uint8_t>(((hmm >> 8) & 0xF) << 4 | ((vmm >> 8) & 0xF));
  d[17] = 0x1E;
  // Monitor name, then two unused descriptors.
  const char name[] = "ZAVO SIM";
  std::uint8_t* n = &e[72];
  // The zero bytes before this tag tell a descriptor from a detailed timing, whose clock comes
  // first.
  n[3] = 0xFC;
  std::size_t i = 0;
  for (; name[i] != 0; ++i) n[5 + i] = static_cast<std::uint8_t>(name[i]);
  n[5 + i++] = 0x0A;
  for (; i < 13; ++i) n[5 + i] = 0x20;
  e[90 + 3] = 0x10;
  e[108 + 3] = 0x10;
  // Must come last: it makes all 128 bytes sum to 0 modulo 256. The outer modulo turns 256 into 0.
  unsigned sum = 0;
  for (int k = 0; k < 127; ++k) sum += e[k];
  e[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
  return e;
}

}  // namespace zavo::platform::sim
