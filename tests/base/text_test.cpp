#include "base/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <string>
#include <vector>

namespace zavo {
namespace {

const std::u16string k_replacement = u"\uFFFD";

TEST(Text, Utf8ToUtf16ReplacesEachInvalidSequence) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
    bool valid;
  };
  const Case cases[] = {
      {"", u"", true},
      {"plain", u"plain", true},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9", true},
      {"\xE2\x82\xAC", u"\u20AC", true},
      {"\xF0\x9F\x98\x80", u"\U0001F600", true},  // a surrogate pair
      {"a\xFF"
       "b",
       u"a\uFFFDb", false},                  // a byte that never starts one
      {"\xC0\xAF", u"\uFFFD\uFFFD", false},  // overlong lead bytes
      {"\xE2\x82", u"\uFFFD", false},        // cut short at the end
      {"\xE2\x82"
       "x",
       u"\uFFFDx", false},                     // cut short, the next byte kept
      {"\xED\xA0\x80", u"\uFFFD", false},      // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD", false},  // beyond U+10FFFF
      {"\x80\x80", u"\uFFFD\uFFFD", false},    // stray continuation bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(is_valid_utf8(c.utf8), c.valid) << c.utf8;
    if (c.valid) {
      EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8);
    }
  }
}

TEST(Text, Utf16ToUtf8ReplacesUnpairedSurrogates) {
  const std::u16string lone_high = {u'a', 0xD83D, u'b'};
  const std::u16string lone_low = {0xDE00, u'c'};
  const std::u16string reversed = {0xDE00, 0xD83D};
  EXPECT_EQ(utf16_to_utf8(lone_high),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf16_to_utf8(lone_low),
            "\xEF\xBF\xBD"
            "c");
  EXPECT_EQ(utf16_to_utf8(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D}), "\xEF\xBF\xBD");
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string text, trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  dirty  ", "dirty"},
      {"\xC2\xA0"
       "a b\xE3\x80\x80",
       "a b"},                             // no-break and ideographic space
      {"\xE2\x80\xA8x\xC2\x85", "x"},      // line separator, next line
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero width space is not white space
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // nor is a byte order mark
      {"\xFF x \xFF", "\xFF x \xFF"},      // invalid bytes are kept
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << c.text;
}

TEST(Text, CaseFoldingIsAsciiOnly) {
  EXPECT_TRUE(ascii_iequals("Display-ID_7", "dISPLAY-id_7"));
  EXPECT_FALSE(ascii_iequals("abc", "abcd"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));  // É and é differ beyond ASCII
  EXPECT_EQ(ascii_lowercase("MiXeD \xC3\x89"), "mixed \xC3\x89");
}

TEST(Text, Numbers) {
  EXPECT_EQ(to_decimal(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
  EXPECT_EQ(to_decimal(std::uint64_t{18446744073709551615u}), "18446744073709551615");
  EXPECT_EQ(hex32(0x8007000Eu), "0x8007000E");
  EXPECT_EQ(hex32(0), "0x00000000");
  EXPECT_EQ(hex16(0x7B), "0x007B");
  EXPECT_EQ(hex16(0xFFFF), "0xFFFF");
  EXPECT_EQ(hex_lower(0), "0x0");
  EXPECT_EQ(hex_lower(0x0802ABCDu), "0x802abcd");
  EXPECT_EQ(hex32_lower(0xC000000Du), "0xc000000d");
  EXPECT_EQ(hex32_lower(0x12u), "0x00000012");
  EXPECT_EQ(to_fixed(12.345, 1), "12.3");
  EXPECT_EQ(to_fixed(-0.5, 2), "-0.50");
  EXPECT_EQ(to_fixed(7, 0), "7");
  // Every double fits, the largest written out in full.
  const std::string largest = to_fixed(std::numeric_limits<double>::max(), 2);
  EXPECT_EQ(largest.size(), 309u + 3u);
  EXPECT_TRUE(largest.starts_with("17976931348623157")) << largest;
  EXPECT_TRUE(largest.ends_with(".00")) << largest;
}

TEST(Text, ListsAndRectangles) {
  const std::vector<std::string> three{"a", "", "c"};
  EXPECT_EQ(join_with_semicolons(three), "a; ; c");
  EXPECT_EQ(join_with_semicolons({}), "");
  EXPECT_EQ(join_with_semicolons(std::span(three).first(1)), "a");
  EXPECT_EQ(rect_debug_form(-1, 0, 1920, 1080),
            "RECT { left: -1, top: 0, right: 1920, bottom: 1080 }");
}

TEST(Text, DebugQuotingEscapesEveryControlCharacter) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::string("nul\0end", 7), "\"nul\\u{0}end\""},
      {"\x1b[0m\x7f", "\"\\u{1b}[0m\\u{7f}\""},
      // C1 controls are escaped; other two-byte letters pass through as UTF-8.
      {"\xC2\x85\xC2\x9F\xC2\xA0\xC3\xA9", "\"\\u{85}\\u{9f}\xC2\xA0\xC3\xA9\""},
      // A lone lead byte at the end is not a control.
      {"x\xC2", "\"x\xC2\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(debug_quoted(c.text), c.quoted) << c.quoted;
  }
  EXPECT_EQ(escape_controls("say \"hi\" \\\t\x01"), "say \"hi\" \\\\t\\u{1}");
}

}  // namespace
}  // namespace zavo
