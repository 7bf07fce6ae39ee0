/*
 * Checks how read_record turns an object or a positional array into a struct, and how
 * read_unit_variant turns a name into its index. A RecordShape lists the members; read_record
 * matches keys against it, handles presence, duplicates and unknown names, and calls back with the
 * member's index so that the caller reads the value. Errors from the callback come back unchanged,
 * position included. The helper point runs all this on a whole document and flattens the result to
 * one string for the tables.
 */
#include "json/record.h"
#include "base/result.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zavo::json {
namespace {

// A small record: x is required, y defaults to 7, label may be null.
struct Point {
  std::uint32_t x = 0;
  std::uint32_t y = 7;
  std::optional<std::string> label;
};

// The order matters in three ways: it gives the index that read_point tests, the place of each
// value in the array form, and the order of names in the unknown field message.
constexpr Member k_point_members[] = {
    {"x", Presence::Required}, {"y", Presence::Optional}, {"label", Presence::Nullable}};
constexpr RecordShape k_point{"struct Point", k_point_members};

Expected<Point> read_point(Reader& reader) {
  Point point;
  auto done = read_record(reader, k_point, [&](std::size_t index, Reader& r) -> Done {
    // This branch never sees null for label: read_record deals with null for a Nullable member
    // itself, and read_string would refuse it. A null for y, which is only Optional, does get here
    // and fails in read_u32.
    if (index == 2) {
      auto label = r.read_string();
      if (!label) return fail(label.error());
      point.label = *label;
      return {};
    }
    auto value = r.read_u32();
    if (!value) return fail(value.error());
    (index == 0 ? point.x : point.y) = *value;
    return {};
  });
  if (!done) return fail(done.error());
  return point;
}

std::string point(std::string_view document) {
  Reader reader(document);
  auto value = read_document(reader, read_point);
  if (!value) return value.error().text();
  // An absent or null label prints as `-`, so `{"x": 1}` gives "ok 1 7 -", with y at its default.
  return "ok " + to_decimal(value->x) + " " + to_decimal(value->y) + " " +
         value->label.value_or("-");
}

TEST(JsonRecord, ObjectAndPositionalForms) {
  struct Case {
    std::string_view document;
    std::string_view result;
  };
  // An array may stop early once the required members are there, so `[1]` passes and `[]` does
  // not. Key errors are raised right after the key, before its value is read: in `{"x": 1, "z":
  // 2}` the key ends at column 12. A null label still counts as seen, so a second label is a
  // duplicate. A missing field is reported at the closing brace.
  const Case cases[] = {
      {R"({"x": 1})", "ok 1 7 -"},
      {R"({"label": "a", "y": 2, "x": 1})", "ok 1 2 a"},
      {R"({"x": 1, "label": null})", "ok 1 7 -"},
      {"[1]", "ok 1 7 -"},
      {"[1, 2, null]", "ok 1 2 -"},
      {R"([1, 2, "b"])", "ok 1 2 b"},
      // refusals, each with where the reader stood
      {R"({"x": 1, "z": 2})",
       "unknown field `z`, expected one of `x`, `y`, `label` at line 1 "
       "column 12"},
      {R"({"X": 1})", "unknown field `X`, expected one of `x`, `y`, `label` at line 1 column 4"},
      {R"({"x": 1, "x": 2})", "duplicate field `x` at line 1 column 12"},
      {R"({"label": null, "label": "a", "x": 1})", "duplicate field `label` at line 1 column 23"},
      {R"({"y": 1})", "missing field `x` at line 1 column 8"},
      {"{\n}\n", "missing field `x` at line 2 column 1"},
      {R"({"x": null})", "invalid type: null, expected u32 at line 1 column 10"},
      {R"({"y": null, "x": 1})", "invalid type: null, expected u32 at line 1 column 10"},
      {"[]", "invalid length 0, expected struct Point with 3 elements at line 1 column 2"},
      {"[1, 2, null, 4]", "trailing characters at line 1 column 14"},
      {"\"x\"", "invalid type: string \"x\", expected struct Point at line 1 column 3"},
      {"null", "invalid type: null, expected struct Point at line 1 column 4"},
      {R"({"x": 1} x)", "trailing characters at line 1 column 10"},
  };
  for (const Case& c : cases) EXPECT_EQ(point(c.document), c.result) << "for " << c.document;
}

TEST(JsonRecord, NameListsFollowTheirCount) {
  const std::string_view one[] = {"a"};
  const std::string_view two[] = {"a", "b"};
  const std::string_view three[] = {"a", "b", "c"};
  EXPECT_EQ(expected_names(one), "`a`");
  EXPECT_EQ(expected_names(two), "`a` or `b`");
  EXPECT_EQ(expected_names(three), "one of `a`, `b`, `c`");
  // A count of one takes the singular "element". Only the message is compared, so no position is
  // part of it.
  EXPECT_EQ(invalid_length(0, "struct S", 1).message,
            "invalid length 0, expected struct S with 1 element");
}

TEST(JsonRecord, SkippingUnknownMembers) {
  static constexpr Member members[] = {{"w", Presence::Required}};
  // The third value lets unknown members through; k_point leaves it out and refuses them.
  static constexpr RecordShape shape{"struct W", members, true};
  // Unknown members stand before and after `w`, and one is nested, so each must be skipped as a
  // whole value for the reading to go on at the right key.
  Reader reader(R"({"extra": {"deep": [1, 2]}, "w": 3, "more": null})");
  std::uint32_t w = 0;
  auto done = read_record(reader, shape, [&](std::size_t, Reader& r) -> Done {
    auto v = r.read_u32();
    if (!v) return fail(v.error());
    w = *v;
    return {};
  });
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_EQ(w, 3u);
}

TEST(JsonRecord, ErrorsFromNestedRecordsKeepTheirOwnPosition) {
  static constexpr Member members[] = {{"p", Presence::Required}};
  static constexpr RecordShape shape{"struct Outer", members};
  // The unknown key is in the inner record on the second line, where `"q"` fills columns 2 to 4.
  // The outer record must not replace that position with its own.
  Reader reader("{\"p\": {\"x\": 1,\n \"q\": 2}}");
  auto done = read_record(reader, shape, [&](std::size_t, Reader& r) -> Done {
    auto p = read_point(r);
    if (!p) return fail(p.error());
    return {};
  });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(),
            "unknown field `q`, expected one of `x`, `y`, `label` at line 2 column 4");
}

TEST(JsonRecord, UnitVariants) {
  const std::string_view names[] = {"deg0", "deg90"};
  struct Case {
    std::string_view document;
    std::string_view result;
  };
  // A variant is a bare string or an object with that one key and a null value. Names are matched
  // with case. A second member is refused where the first ends: the null in `{"deg90": null, …}`
  // fills columns 11 to 14, hence column 14.
  const Case cases[] = {
      {R"("deg90")", "1"},
      {R"({"deg0": null})", "0"},
      {R"( { "deg90" : null } )", "1"},
      {R"("Deg90")", "unknown variant `Deg90`, expected `deg0` or `deg90` at line 1 column 7"},
      {R"({"deg90": 1})", "invalid type: integer `1`, expected unit at line 1 column 11"},
      {R"({"deg90": null, "deg0": null})", "expected value at line 1 column 14"},
      {"{}", "expected value at line 1 column 2"},
      {"5", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    Reader reader(c.document);
    auto value = read_document(reader, [&](Reader& r) { return read_unit_variant(r, names); });
    EXPECT_EQ(value ? to_decimal(*value) : value.error().text(), c.result) << "for " << c.document;
  }
}

}  // namespace
}  // namespace zavo::json
