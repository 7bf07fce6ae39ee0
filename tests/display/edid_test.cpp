/*
 * Feeds hand-built 128-byte EDID base blocks to read_edid_details and checks the image size in
 * millimetres and the preferred refresh in millihertz. Tests start from a blank block or from one
 * holding a full timing, then alter a few bytes, so a changed result points at one field. Size and
 * refresh are checked separately because either can be absent while the other is still reported.
 */
#include <gtest/gtest.h>

#include "display/edid.h"

namespace zavo::display {
namespace {

// A base block with the header and nothing else set.
std::vector<std::uint8_t> blank_edid() {
  std::vector<std::uint8_t> e(128, 0);
  const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), e.begin());
  return e;
}

// 148.5 MHz, 1920 + 280 by 1080 + 45: the usual 1080p60 timing, with a 527 x 296 mm image.
std::vector<std::uint8_t> timing_edid() {
  auto e = blank_edid();
  // This bit of the feature byte marks the first descriptor as the preferred timing. Without it no
  // refresh is reported, as the second test shows.
  e[24] = 0x02;
  std::uint8_t* d = &e[54];
  d[0] = 14850 & 0xFF;
  d[1] = 14850 >> 8;
  d[2] = 1920 & 0xFF;
  d[3] = 280 & 0xFF;
  // The high nibble holds the upper bits of the active width and the low nibble those of the
  // blanking: 1920 is 0x780 and 280 is 0x118, which gives 0x71.
  d[4] = ((1920 >> 8) << 4) | (280 >> 8);
  d[5] = 1080 & 0xFF;
  d[6] = 45;
  d[7] = (1080 >> 8) << 4;
  d[12] = 527 & 0xFF;
  d[13] = 296 & 0xFF;
  d[14] = ((527 >> 8) << 4) | (296 >> 8);
  return e;
}

TEST(EdidDetails, PreferredTimingGivesSizeAndRefresh) {
  const auto details = read_edid_details(timing_edid());
  EXPECT_EQ(details.width_mm, 527.0);
  EXPECT_EQ(details.height_mm, 296.0);
  // 148,500,000 / (2200 x 1125) is exactly 60 Hz, so no rounding is involved.
  EXPECT_EQ(details.preferred_refresh_millihz, 60000u);
}

TEST(EdidDetails, RefreshNeedsTheFeatureBitAndProgressiveScan) {
  auto no_bit = timing_edid();
  no_bit[24] = 0x00;
  EXPECT_EQ(read_edid_details(no_bit).preferred_refresh_millihz, std::nullopt);
  EXPECT_EQ(read_edid_details(no_bit).width_mm, 527.0);
  auto interlaced = timing_edid();
  // Byte 71 is offset 17 of the descriptor that starts at 54, its flags byte, and the top bit
  // means interlaced.
  interlaced[71] |= 0x80;
  EXPECT_EQ(read_edid_details(interlaced).preferred_refresh_millihz, std::nullopt);
  // 1 mHz would be below the accepted range.
  auto slow = timing_edid();
  // The clock counts in units of 10 kHz, so a value of 1 gives 10,000 / 2,475,000, about 0.004 Hz.
  slow[54] = 1;
  slow[55] = 0;
  EXPECT_EQ(read_edid_details(slow).preferred_refresh_millihz, std::nullopt);
}

TEST(EdidDetails, FallsBackToMaximumImageSizeInCentimetres) {
  auto e = blank_edid();
  e[21] = 60;
  e[22] = 34;
  // A descriptor with a clock but no image size does not count.
  e[54] = 1;
  const auto details = read_edid_details(e);
  EXPECT_EQ(details.width_mm, 600.0);
  EXPECT_EQ(details.height_mm, 340.0);
  // A zero height voids the pair, so the width disappears too although byte 21 still says 60.
  e[22] = 0;
  EXPECT_EQ(read_edid_details(e).width_mm, std::nullopt);
}

TEST(EdidDetails, LaterDescriptorGivesSizeWhenTheFirstHasNone) {
  auto e = blank_edid();
  e[72] = 0x10;  // clock of the second descriptor
  e[72 + 12] = 0x10;
  e[72 + 13] = 0x20;
  // The high nibble extends the width and the low nibble the height, giving 0x110 (272 mm) and
  // 0x220 (544 mm).
  e[72 + 14] = 0x12;
  const auto details = read_edid_details(e);
  EXPECT_EQ(details.width_mm, 0x110 + 0.0);
  EXPECT_EQ(details.height_mm, 0x220 + 0.0);
}

TEST(EdidDetails, RefusesShortOrHeaderlessBlocks) {
  auto e = timing_edid();
  // The first 100 bytes still hold the whole timing descriptor, so it is the length alone that
  // gets this block refused.
  e.resize(100);
  EXPECT_FALSE(read_edid_details(e).width_mm);
  EXPECT_FALSE(read_edid_details(e).preferred_refresh_millihz);
  auto bad_header = timing_edid();
  bad_header[7] = 0x01;
  EXPECT_FALSE(read_edid_details(bad_header).width_mm);
}

}  // namespace
}  // namespace zavo::display
