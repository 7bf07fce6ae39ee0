/*
 * Compares the exact text that the JSON writer produces. The first two tests call append_string
 * and format_f64 alone; the others drive a Writer through nested begin, key, value and end calls
 * and check the layout, where the writer itself supplies commas, line breaks and indents.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zavo::json {
namespace {

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"/\x7f", "\"/\x7f\""},
      {"Bildschirm \xc3\xa4\xe2\x82\xac", "\"Bildschirm \xc3\xa4\xe2\x82\xac\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_string(out, c.text);
    EXPECT_EQ(out, c.written) << "for " << c.written;
  }
}

TEST(JsonWriter, FloatsAreShortestWithAFractionOrExponent) {
  struct Case {
    double value;
    std::string_view written;
  };
  // Whole numbers get `.0`, so they read back as floating point; an exponent already does that, so
  // `1e21` stays as it is. The sum 0.1 + 0.2 needs all 17 digits to give the same double again.
  // JSON has no NaN or infinity, so these become null.
  const Case cases[] = {
      {27.0, "27.0"},
      {23.8, "23.8"},
      {685.8, "685.8"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-0.0, "-0.0"},
      {1e21, "1e21"},
      {1.5e-7, "1.5e-7"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_f64(c.value), c.written);
}

TEST(JsonWriter, PrettyLayoutIndentsTwoBlanksPerLevel) {
  Writer w;
  w.begin_object();
  w.key("version");
  w.u64(1);
  w.key("empty");
  // An array closed with nothing in it stays on one line as `[]`, without a line break inside.
  w.begin_array();
  w.end_array();
  w.key("list");
  w.begin_array();
  w.begin_object();
  w.key("name");
  w.string("a");
  w.key("ok");
  w.boolean(true);
  w.end_object();
  w.null();
  w.f64(2.0);
  w.end_array();
  w.key("delta");
  w.i64(-3);
  w.end_object();
  // The text ends at the last brace: the writer adds no final line break.
  EXPECT_EQ(w.text(),
            "{\n"
            "  \"version\": 1,\n"
            "  \"empty\": [],\n"
            "  \"list\": [\n"
            "    {\n"
            "      \"name\": \"a\",\n"
            "      \"ok\": true\n"
            "    },\n"
            "    null,\n"
            "    2.0\n"
            "  ],\n"
            "  \"delta\": -3\n"
            "}");
}

TEST(JsonWriter, CompactStyleHasNoWhiteSpace) {
  Writer w(Writer::Style::Compact);
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.u64(1);
  w.string("x y");
  w.end_array();
  w.key("b");
  w.begin_object();
  w.end_object();
  w.end_object();
  // Compact drops only the blanks between tokens; the one inside the string `x y` stays.
  EXPECT_EQ(w.text(), R"({"a":[1,"x y"],"b":{}})");
}

}  // namespace
}  // namespace zavo::json
