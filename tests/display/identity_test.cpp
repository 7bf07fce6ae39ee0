/*
 * Checks the chain that turns a monitor's identity into a stable id: SHA-1, the version 5 UUID
 * built on it, and sunshine_display_id, which chooses the bytes to hash. Fixed expected strings
 * are used because a changed id would no longer match one stored or computed elsewhere. The tests
 * also cover comparison of display ids without regard to ASCII case.
 */
#include <gtest/gtest.h>

#include "display/identity.h"
#include "display/sha1.h"

namespace zavo::display {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

std::string hex(const std::array<std::uint8_t, 20>& digest) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : digest) {
    // The high nibble goes first, the usual order for written digests.
    out += k_digits[b >> 4];
    out += k_digits[b & 0xF];
  }
  return out;
}

std::vector<std::uint8_t> pattern_edid() {
  std::vector<std::uint8_t> edid(128);
  // The product wraps at 256, so byte 37 (259) becomes 3. The block has no valid EDID header, and
  // an id is still computed from it.
  for (std::size_t i = 0; i < edid.size(); ++i) edid[i] = static_cast<std::uint8_t>(i * 7);
  return edid;
}

constexpr std::string_view k_instance = "DISPLAY\\ZVS1001\\5&1a2b3c4d&0&UID4353";

TEST(Sha1, MatchesPublishedDigests) {
  EXPECT_EQ(hex(sha1(bytes_of(""))), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hex(sha1(bytes_of("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Two blocks, and a length that puts the padding into a block of its own.
  EXPECT_EQ(hex(sha1(bytes_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // 1,000,000 is exactly 15,625 blocks of 64 bytes, so nothing but padding is left for the last
  // one.
  EXPECT_EQ(hex(sha1(std::vector<std::uint8_t>(1000000, 'a'))),
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(NameBasedUuid, AgreesWithAnIndependentVersion5Implementation) {
  // uuid5(nil namespace, "abc") as another implementation of the standard computes it.
  EXPECT_EQ(name_based_uuid(bytes_of("abc")), "{b01d8779-68c6-576d-bef4-26488c9c9223}");
}

TEST(SunshineDisplayId, DisplayIdAloneWhenInstanceOrEdidIsMissing) {
  EXPECT_EQ(sunshine_display_id("", std::nullopt, "abc"), "{12d6eee9-f430-519b-9175-bd7bb228be5b}");
  EXPECT_EQ(sunshine_display_id(k_instance, std::vector<std::uint8_t>{}, "abc"),
            "{12d6eee9-f430-519b-9175-bd7bb228be5b}");
  // This instance splits into three parts at the ampersands where k_instance has four, so it is
  // treated as missing even though an EDID is given.
  EXPECT_EQ(sunshine_display_id("A&B&C", pattern_edid(), "abc"),
            "{12d6eee9-f430-519b-9175-bd7bb228be5b}");
  // With no display id either, there is nothing to hash and no id is returned.
  EXPECT_EQ(sunshine_display_id("", std::nullopt, ""), std::nullopt);
}

TEST(SunshineDisplayId, HashesEdidAndInstanceWithoutItsThirdPart) {
  // Once instance and EDID are both usable the display id plays no part, which is why "ignored"
  // here and "x" below can give the same result.
  const auto known = sunshine_display_id(k_instance, pattern_edid(), "ignored");
  EXPECT_EQ(known, "{a400e89c-015f-58dc-a35c-e7f635cbd878}");
  // Another port of the same monitor changes only the third part.
  EXPECT_EQ(sunshine_display_id("DISPLAY\\ZVS1001\\5&1a2b3c4d&7&UID4353", pattern_edid(), "x"),
            known);
  EXPECT_NE(sunshine_display_id("DISPLAY\\ZVS1001\\5&1a2b3c4e&0&UID4353", pattern_edid(), "x"),
            known);
  EXPECT_NE(sunshine_display_id("DISPLAY\\ZVS1001\\5&1a2b3c4d&0&UID4354", pattern_edid(), "x"),
            known);
  auto other = pattern_edid();
  // A single flipped bit in the EDID is enough to give another id.
  other[100] ^= 1;
  EXPECT_NE(sunshine_display_id(k_instance, other, "x"), known);
  // A short EDID is hashed whole.
  auto short_edid = pattern_edid();
  short_edid.resize(100);
  const auto short_id = sunshine_display_id(k_instance, short_edid, "x");
  ASSERT_TRUE(short_id);
  EXPECT_NE(short_id, known);
  EXPECT_EQ(short_id->size(), 38u);
}

TEST(DisplayIdEquality, FoldsOnlyAsciiLetters) {
  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"\\\\?\\DISPLAY#ABC#{X}", "\\\\?\\display#abc#{x}", true},
      {"abc", "abc ", false},
      {"\xC3\x84", "\xC3\xA4", false},  // Ä and ä
      {"a#1", "A#1", true},
      {"a/1", "a\\1", false},
      {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(display_ids_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace zavo::display
