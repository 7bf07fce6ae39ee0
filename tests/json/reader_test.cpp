/*
 * Feeds short JSON texts to Reader and compares the value or the full error text, so wording, line
 * and column are all pinned. Most scalar cases go through outcome, which runs one read inside
 * read_document and so also refuses input left after the value. Other tests drive a Reader by
 * hand: they call skip_value, read_number or the container calls in document order, and call
 * finish where the end of the input matters. Columns count bytes from 1, and column 0 means
 * nothing on the line was consumed yet.
 */
#include "json/reader.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/error_of.h"

namespace zavo::json {
namespace {

// The document's one value read with `read`, as "ok <value>" or the error text.
template <class F>
std::string outcome(std::string_view document, F read) {
  Reader reader(document);
  auto value = read_document(reader, [&](Reader& r) { return read(r); });
  if (!value) return value.error().text();
  // The condition depends on F, so only the branch that fits the value's type is instantiated;
  // joining text to an integer in the other branches never has to compile.
  if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::string>) {
    return "ok " + *value;
  } else if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, bool>) {
    return *value ? "ok true" : "ok false";
  } else {
    return "ok " + to_decimal(*value);
  }
}

std::string u32(std::string_view document) {
  return outcome(document, [](Reader& r) { return r.read_u32(); });
}

TEST(JsonReader, UnsignedTakesPlainIntegersOnly) {
  struct Case {
    std::string_view document;
    std::string_view result;
  };
  // The column shows how far the reader got. A wrong scalar is read whole first, so `2.5` reports
  // column 3, while `[1]` and `{}` are refused on their first byte without consuming it and report
  // column 0. Numbers written with a fraction or exponent are floating point even when whole, so
  // `1e3` is refused as `1000.0`.
  const Case cases[] = {
      {"5", "ok 5"},
      {" \t\r\n4294967295\r\n\n", "ok 4294967295"},
      {"-1", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"2.5", "invalid type: floating point `2.5`, expected u32 at line 1 column 3"},
      {"1e3", "invalid type: floating point `1000.0`, expected u32 at line 1 column 3"},
      {"1.0", "invalid type: floating point `1.0`, expected u32 at line 1 column 3"},
      {"\"5\"", "invalid type: string \"5\", expected u32 at line 1 column 3"},
      {"null", "invalid type: null, expected u32 at line 1 column 4"},
      {"true", "invalid type: boolean `true`, expected u32 at line 1 column 4"},
      {"[1]", "invalid type: sequence, expected u32 at line 1 column 0"},
      {"{}", "invalid type: map, expected u32 at line 1 column 0"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"\xEF\xBB\xBF"
       "5",
       "expected value at line 1 column 1"},
      {"5 }", "trailing characters at line 1 column 3"},
      {"5\n\n 6", "trailing characters at line 3 column 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(u32(c.document), c.result) << "for " << c.document;
}

TEST(JsonReader, NumbersKeepTheirKind) {
  struct Case {
    std::string_view document;
    std::string_view described;
  };
  // An integer stays one while it fits 64 bits: 18446744073709551615 is 2^64-1, and one more turns
  // into floating point. `-0` also becomes floating point, since an integer can't hold the sign of
  // zero. A value too small for a double, such as `1E-400`, becomes 0.0 without an error.
  const Case cases[] = {
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"18446744073709551616", "floating point `18446744073709551616.0`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"-0", "floating point `-0.0`"},
      {"24", "integer `24`"},
      {"1E-400", "floating point `0.0`"},
  };
  for (const Case& c : cases) {
    // read_number is called directly, without read_document, so these cases check the number alone
    // and not what follows it.
    Reader reader(c.document);
    auto number = reader.read_number();
    ASSERT_TRUE(number) << c.document << ": " << number.error().text();
    EXPECT_EQ(number->describe(), c.described);
  }
  // Too large is an error, unlike too small, and it is reported after the whole number: `1e400`
  // has five bytes, hence column 5.
  Reader huge("1e400");
  EXPECT_EQ(error_of(huge.read_number()).text(), "number out of range at line 1 column 5");
  // A decimal point needs a digit after it, so input that ends there is cut short, not a whole
  // number.
  Reader fraction("1.");
  EXPECT_EQ(error_of(fraction.read_number()).text(),
            "EOF while parsing a value at line 1 column 2");
  Reader integer_as_f64("24");
  EXPECT_EQ(integer_as_f64.read_f64().value(), 24.0);
}

TEST(JsonReader, StringsDecodeEscapesAndRefuseBadText) {
  auto str = [](std::string_view document) {
    return outcome(document, [](Reader& r) { return r.read_string(); });
  };
  EXPECT_EQ(str(R"("a\"\\\/\b\f\n\r\t")"), "ok a\"\\/\b\f\n\r\t");
  // The last two escapes are a surrogate pair for one character: 0x10000 + 0x3d * 0x400 + 0x200 =
  // 0x1F600, written as the four UTF-8 bytes f0 9f 98 80.
  EXPECT_EQ(str(R"("\u00e4\u20AC\ud83d\ude00")"), "ok \xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(str("\"\xc3\xa4\""), "ok \xc3\xa4");
  EXPECT_EQ(str("\"abc"), "EOF while parsing a string at line 1 column 4");
  EXPECT_EQ(str("\"a\tb\""),
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3");
  EXPECT_EQ(str(R"("\x")"), "invalid escape at line 1 column 3");
  EXPECT_EQ(str(R"("\u12G4")"), "invalid escape at line 1 column 6");
  // Both halves are refused alone, with the same message, right after the four hex digits: quote,
  // backslash, `u` and four digits make column 7.
  EXPECT_EQ(str(R"("\ud800x")"), "lone leading surrogate in hex escape at line 1 column 7");
  EXPECT_EQ(str(R"("\udc00")"), "lone leading surrogate in hex escape at line 1 column 7");
  // Bad UTF-8 is reported past the closing quote, at column 3, not at the bad byte in column 2.
  EXPECT_EQ(str("\"\xff\""), "invalid unicode code point at line 1 column 3");
  EXPECT_EQ(str("5"), "invalid type: integer `5`, expected a string at line 1 column 1");
}

TEST(JsonReader, BooleansAndNull) {
  auto boolean = [](std::string_view document) {
    return outcome(document, [](Reader& r) { return r.read_bool(); });
  };
  EXPECT_EQ(boolean("true"), "ok true");
  EXPECT_EQ(boolean("false"), "ok false");
  EXPECT_EQ(boolean("0"), "invalid type: integer `0`, expected a boolean at line 1 column 1");
  // No JSON value starts with `T`, so this is a syntax error, whereas `0` above is a valid value
  // of the wrong type.
  EXPECT_EQ(boolean("True"), "expected value at line 1 column 1");
  Reader reader("null");
  EXPECT_TRUE(reader.read_null("unit"));
  Reader other("1");
  // The word passed to read_null ends up in the message as what was expected.
  EXPECT_EQ(error_of(other.read_null("unit")).text(),
            "invalid type: integer `1`, expected unit at line 1 column 1");
}

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonReader, NestingStopsAtTheHundredAndTwentyEighthLevel) {
  const std::string shallow = nested(127);
  const std::string too_deep = nested(128);
  Reader ok(shallow);
  // skip_value has to enter every level to find the matching bracket, so it meets the same depth
  // limit: 127 levels pass, and the 128th opening bracket fails at column 128.
  EXPECT_TRUE(ok.skip_value());
  EXPECT_TRUE(ok.finish());
  Reader deep(too_deep);
  EXPECT_EQ(error_of(deep.skip_value()).text(), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  // The objects are never closed, yet the limit is reported before the end of input. Each level
  // takes 5 bytes, so the 128th brace is at 127 * 5 + 1 = 636.
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  Reader deep_objects(objects);
  EXPECT_EQ(error_of(deep_objects.skip_value()).text(),
            "recursion limit exceeded at line 1 column 636");
}

TEST(JsonReader, SyntaxErrorsInsideContainers) {
  struct Case {
    std::string_view document;
    std::string_view error;
  };
  const Case cases[] = {
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\r\n  \"a\": x}", "expected value at line 2 column 8"},
      {"{\"a\":1}}", "trailing characters at line 1 column 8"},
  };
  for (const Case& c : cases) {
    Reader reader(c.document);
    auto done = reader.skip_value();
    // skip_value stops after one value, so the extra brace in `{"a":1}}` is only found by finish.
    if (done) done = reader.finish();
    ASSERT_FALSE(done) << c.document;
    EXPECT_EQ(done.error().text(), c.error) << "for " << c.document;
  }
}

TEST(JsonReader, RawValuesAreReadAgainWithDocumentPositions) {
  Reader reader("{\"a\":\n  [1, \"x\"]}");
  ASSERT_TRUE(reader.begin_object());
  bool first = true;
  ASSERT_EQ(reader.next_key(first).value(), "a");
  ASSERT_TRUE(reader.colon());
  auto raw = reader.read_raw();
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, "[1, \"x\"]");
  Reader again = reader.sub_reader(*raw);
  ASSERT_TRUE(again.begin_array());
  bool first_element = true;
  ASSERT_TRUE(again.next_element(first_element).value());
  EXPECT_EQ(again.read_u32().value(), 1u);
  ASSERT_TRUE(again.next_element(first_element).value());
  EXPECT_EQ(error_of(again.read_u32()).text(),
            "invalid type: string \"x\", expected u32 at line 2 column 9");
  // read_raw has left the outer reader behind the array, and reading the array again through the
  // other reader does not move it.
  EXPECT_TRUE(reader.end_object());
  EXPECT_TRUE(reader.finish());
}

}  // namespace
}  // namespace zavo::json
