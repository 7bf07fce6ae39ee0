/*
 * Checks how sizing requests, display geometries, strategies and rotations are read from JSON and
 * written back. Most tests push a document through a reader and then a writer, and compare one
 * string that is either the canonical output or the error text. The inputs use the alternative
 * spellings the readers accept, such as arrays for structs and an object with a null for an enum
 * value, while the output has one fixed form. Shared fragments build a valid request, and expected
 * error columns are computed from the fragments' lengths where they are long.
 */
#include "config/geometry_json.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace zavo::config {
namespace {

// The value is written only if the whole document was read, so the returned string is never a mix
// of output and error. Compact style keeps the expected text on one line.
template <class T, class Read, class Write>
std::string round_trip(std::string_view document, Read read, Write write) {
  json::Reader reader(document);
  auto value = json::read_document(reader, read);
  if (!value) return value.error().text();
  json::Writer writer(json::Writer::Style::Compact);
  write(writer, *value);
  return writer.take();
}

std::string sizing(std::string_view document) {
  return round_trip<SizingRequest>(document, read_sizing_request_json, write_sizing_request_json);
}

std::string geometry(std::string_view document) {
  return round_trip<DisplayGeometry>(document, read_display_geometry_json,
                                     write_display_geometry_json);
}

// The reference gives its pixels as an array and the target as an object, so each request
// exercises both spellings. The target's 324 has no decimal point but is written back as 324.0.
const std::string k_reference =
    R"({"native_pixels": [3840, 2160], "physical": {"diagonal_mm": 685.8}})";
const std::string k_target =
    R"({"native_pixels": {"width": 1920, "height": 1200}, "physical": {"dimensions_mm": [518.4, 324]}})";
// A request with the given members after "reference" and "target".
std::string request(std::string_view more = "") {
  // The extra members must begin with their own comma, since they are pasted directly after the
  // target.
  return R"({"reference": )" + k_reference + R"(, "target": )" + k_target + std::string(more) + "}";
}
// This is the common start of the written requests and leaves the outer brace open for the caller
// to finish. Rotation is filled in as "deg0" although the input has none, while the missing aspect
// ratio stays out.
const std::string k_written_pair =
    R"({"reference":{"native_pixels":{"width":3840,"height":2160},"physical":{"diagonal_mm":685.8},)"
    R"("rotation":"deg0"},"target":{"native_pixels":{"width":1920,"height":1200},"physical":)"
    R"({"dimensions_mm":{"width":518.4,"height":324.0}},"rotation":"deg0"})";

// The defaults are match_physical_size, an alignment of 2 and no preferred refresh, which is
// written as null and not left out. An alignment of 3 and a refresh of 0 come back unchanged, so
// the reader puts no such limits on them. In the array form the elements stand in the order in
// which the members are written.
TEST(GeometryJson, SizingRequestDefaultsAndWrittenForm) {
  EXPECT_EQ(sizing(request()), k_written_pair +
                                   R"(,"strategy":"match_physical_size","alignment":2,)"
                                   R"("preferred_refresh_millihz":null})");
  EXPECT_EQ(
      sizing(request(
          R"(, "alignment": 3, "preferred_refresh_millihz": 0, "strategy": "integer_scale")")),
      k_written_pair +
          R"(,"strategy":"integer_scale","alignment":3,"preferred_refresh_millihz":0})");
  EXPECT_EQ(sizing("[" + k_reference + ", " + k_target + R"(, "rounded_scale", 8, null])"),
            k_written_pair +
                R"(,"strategy":"rounded_scale","alignment":8,"preferred_refresh_millihz":null})");
}

TEST(GeometryJson, SizingRequestRefusals) {
  // Each case adds one member at the end of a valid request. Type errors stand just after the
  // value; the strategy's own errors are placed where the request gives up, past its brace.
  const std::string open = request().substr(0, request().size() - 1);
  // The strategy is tried against several accepted forms, and when none fits, this one message
  // replaces whatever each attempt had to say.
  const std::string no_match = "data did not match any variant of untagged enum Compatible";
  const std::string legacy = "legacy max_scale must be between 1 and 8";
  struct Case {
    std::string more;
    std::string message;
    bool past_brace;
  };
  // The legacy limit has its own message only for numbers that fit the old form: 0 and 9 get it,
  // while 300 falls through to the general mismatch. A limit on rounded_scale, a second array
  // element and a repeated max_scale are mismatches too.
  const Case cases[] = {
      {R"(, "alignment": -1)", "invalid value: integer `-1`, expected u32", false},
      {R"(, "alignment": 2.5)", "invalid type: floating point `2.5`, expected u32", false},
      {R"(, "alignment": null)", "invalid type: null, expected u32", false},
      {R"(, "strategy": null)", no_match, true},
      {R"(, "strategy": {"integer_scale": {"max_scale": 0}})", legacy, true},
      {R"(, "strategy": {"integer_scale": {"max_scale": 9}})", legacy, true},
      {R"(, "strategy": {"integer_scale": {"max_scale": 300}})", no_match, true},
      {R"(, "strategy": {"rounded_scale": {"max_scale": 2}})", no_match, true},
      {R"(, "strategy": {"integer_scale": [2, 3]})", no_match, true},
      {R"(, "strategy": {"integer_scale": {"max_scale": 2, "max_scale": 2}})", no_match, true},
  };
  for (const Case& c : cases) {
    const std::string document = open + c.more + "}";
    // The document's length is the column of its closing brace, and one less is the end of the
    // value. With an open part of 188 characters, adding the alignment of -1 makes 205, so the
    // type error is at 205 and the brace at 206.
    const std::size_t column = c.past_brace ? document.size() : document.size() - 1;
    EXPECT_EQ(sizing(document), c.message + " at line 1 column " + to_decimal(column)) << document;
  }
  // The 13 is the comma, the space and the 11 characters of the quoted key, so the error stands on
  // the key's closing quote.
  EXPECT_EQ(sizing(open + R"(, "Alignment": 2})"),
            "unknown field `Alignment`, expected one of `reference`, `target`, `strategy`, "
            "`alignment`, `preferred_refresh_millihz` at line 1 column " +
                to_decimal(open.size() + 13));
  // The 14 characters before the reference and the one closing brace after it lead to the point
  // where the missing member is noticed.
  EXPECT_EQ(sizing(R"({"reference": )" + k_reference + "}"),
            "missing field `target` at line 1 column " + to_decimal(14 + k_reference.size() + 1));
  // The 2 stands for the pair of square brackets around the single element.
  EXPECT_EQ(sizing("[" + k_reference + "]"),
            "invalid length 1, expected struct SizingRequest with 5 elements at line 1 column " +
                to_decimal(k_reference.size() + 2));
}

// An old max_scale between 1 and 8 is checked and then dropped, since the result is only the
// strategy's name. Unknown members beside it are skipped, unlike those of the request itself. A
// string that is cut off stays a syntax error and is not turned into the general mismatch. Read
// alone, the strategy reports its errors at its own last character, such as column 35 for the
// limit of 9.
TEST(GeometryJson, StrategyForms) {
  struct Case {
    std::string_view document;
    std::string_view result;
  };
  const Case cases[] = {
      {R"("rounded_scale")", "rounded_scale"},
      {R"({"integer_scale": null})", "integer_scale"},
      {R"({"integer_scale": {"max_scale": 4, "other": [1]}})", "integer_scale"},
      {R"({"integer_scale": [2]})", "integer_scale"},
      {R"("Integer_scale")",
       "data did not match any variant of untagged enum Compatible at line 1 column 15"},
      {R"({"integer_scale": {"max_scale": 9}})",
       "legacy max_scale must be between 1 and 8 at line 1 column 35"},
      {R"("integer_scale)", "EOF while parsing a string at line 1 column 14"},
  };
  for (const Case& c : cases) {
    json::Reader reader(c.document);
    auto value = json::read_document(reader, read_sizing_strategy_json);
    EXPECT_EQ(value ? std::string(sizing_strategy_name(*value)) : value.error().text(), c.result)
        << c.document;
  }
}

// Strictness differs by level: an unknown member of the geometry is refused, but one inside
// dimensions_mm is skipped along with its nested value. A null aspect ratio means none, while a
// null rotation is an error. The physical size is an enum written as an object with exactly one
// key, so a second key fails at column 55, the last character before the comma.
TEST(GeometryJson, DisplayGeometryForms) {
  struct Case {
    std::string_view document;
    std::string_view result;
  };
  const Case cases[] = {
      {R"({"native_pixels": [1, 2], "physical": {"diagonal_mm": 600}, "aspect_ratio": null})",
       R"({"native_pixels":{"width":1,"height":2},"physical":{"diagonal_mm":600.0},"rotation":"deg0"})"},
      {R"({"rotation": {"deg270": null}, "aspect_ratio": [16, 9], "physical": {"dimensions_mm": )"
       R"({"height": 324, "depth": {"x": 1}, "width": 518.4}}, "native_pixels": [1, 2]})",
       R"({"native_pixels":{"width":1,"height":2},"physical":{"dimensions_mm":{"width":518.4,)"
       R"("height":324.0}},"aspect_ratio":{"width":16,"height":9},"rotation":"deg270"})"},
      {R"({"native_pixels": [1, 2], "physical": {"diagonal_mm": 1}, "extra": 1})",
       "unknown field `extra`, expected one of `native_pixels`, `physical`, `aspect_ratio`, "
       "`rotation` at line 1 column 65"},
      {R"({"physical": {"diagonal_mm": 1}})", "missing field `native_pixels` at line 1 column 32"},
      {R"({"native_pixels": [1], "physical": {"diagonal_mm": 1}})",
       "invalid length 1, expected struct PixelSize with 2 elements at line 1 column 21"},
      {R"({"native_pixels": [1, 2], "physical": {"diagonal_mm": 1, "dimensions_mm": [1, 2]}})",
       "expected value at line 1 column 55"},
      {R"({"native_pixels": [1, 2], "physical": "diagonal_mm"})",
       "invalid type: unit variant, expected newtype variant at line 1 column 51"},
      {R"({"native_pixels": [1, 2], "physical": {"radius_mm": 1}})",
       "unknown variant `radius_mm`, expected `dimensions_mm` or `diagonal_mm` at line 1 column "
       "50"},
      {R"({"native_pixels": [1, 2], "physical": {"dimensions_mm": [1, 2, 3]}})",
       "trailing characters at line 1 column 64"},
      {R"({"native_pixels": [1, 2], "physical": {"diagonal_mm": null}})",
       "invalid type: null, expected f64 at line 1 column 58"},
      {R"({"native_pixels": [1, 2], "physical": {"diagonal_mm": 1}, "rotation": "Deg270"})",
       "unknown variant `Deg270`, expected one of `deg0`, `deg90`, `deg180`, `deg270` at line 1 "
       "column 78"},
      {R"({"native_pixels": [1, 2], "physical": {"diagonal_mm": 1}, "rotation": {"deg270": 1}})",
       "invalid type: integer `1`, expected unit at line 1 column 82"},
      {R"({"native_pixels": [1, 2], "physical": {"diagonal_mm": 1}, "rotation": null})",
       "expected value at line 1 column 71"},
  };
  for (const Case& c : cases) EXPECT_EQ(geometry(c.document), c.result) << c.document;
}

// A writer made without a style indents by two spaces. The missing refresh prints as null, whereas
// the reference's missing aspect ratio produces no line.
TEST(GeometryJson, PrettySizingRequest) {
  SizingRequest request;
  request.reference = {{3840, 2160}, DiagonalMm{685.8}, std::nullopt, Rotation::Deg0};
  request.target = {{1920, 1200}, DimensionsMm{518.4, 324.0}, AspectRatio{16, 10}, Rotation::Deg90};
  request.strategy = SizingStrategy::RoundedScale;
  request.alignment = 8;
  json::Writer writer;
  write_sizing_request_json(writer, request);
  EXPECT_EQ(writer.text(), R"({
  "reference": {
    "native_pixels": {
      "width": 3840,
      "height": 2160
    },
    "physical": {
      "diagonal_mm": 685.8
    },
    "rotation": "deg0"
  },
  "target": {
    "native_pixels": {
      "width": 1920,
      "height": 1200
    },
    "physical": {
      "dimensions_mm": {
        "width": 518.4,
        "height": 324.0
      }
    },
    "aspect_ratio": {
      "width": 16,
      "height": 10
    },
    "rotation": "deg90"
  },
  "strategy": "rounded_scale",
  "alignment": 8,
  "preferred_refresh_millihz": null
})");
}

// An enum value may be a bare string or an object with that one key and null as its content. In
// the truncated null the mismatch is noticed at column 14, where the closing brace stands in place
// of the last letter. An empty document has no character to point at, so its column is 0.
TEST(GeometryJson, PlanRotation) {
  struct Case {
    std::string_view document;
    std::string_view result;
  };
  const Case cases[] = {
      {R"("deg180")", "ok 2"},
      {R"( { "deg90" : null } )", "ok 1"},
      {R"("DEG90")",
       "unknown variant `DEG90`, expected one of `deg0`, `deg90`, `deg180`, `deg270` "
       "at line 1 column 7"},
      {R"({"deg90": 1})", "invalid type: integer `1`, expected unit at line 1 column 11"},
      {R"({"deg90": nul})", "expected ident at line 1 column 14"},
      {R"({"deg90" null})", "expected `:` at line 1 column 10"},
      {R"({})", "key must be a string at line 1 column 2"},
      {R"({"deg90": null, "deg0": null})", "expected `}` at line 1 column 15"},
      {R"({"deg90")", "EOF while parsing an object at line 1 column 8"},
      {"90", "invalid type: integer `90`, expected enum Rotation at line 1 column 2"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    json::Reader reader(c.document);
    auto value = json::read_document(reader, read_rotation_json);
    // Printing the number pins the enumerators' values as well, so reordering them would fail
    // here.
    EXPECT_EQ(value ? "ok " + to_decimal(static_cast<int>(*value)) : value.error().text(), c.result)
        << c.document;
  }
}

}  // namespace
}  // namespace zavo::config
