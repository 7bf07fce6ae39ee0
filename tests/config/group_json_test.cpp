/*
 * Covers reading and writing of one mapping group: its route, rendering options, reference source
 * and manual reference. A document goes through the reader, and the result is either the group
 * written back in compact form or the error text, which one table entry can hold in both cases.
 * The route needs the most care, because its "kind" may come after the members that depend on it.
 * Those members are therefore held back until the kind is known, which decides where their errors
 * are placed.
 */
#include "config/group_json.h"

#include <gtest/gtest.h>

#include <string>

namespace zavo::config {
namespace {

// The group read from `document` and written back in one line, or the reader's error text.
std::string group(std::string_view document) {
  // The reader works on the caller's text, which the test tables keep alive until the comparison
  // is done.
  json::Reader reader(document);
  auto value = json::read_document(reader, read_group_config_json);
  if (!value) return value.error().text();
  json::Writer writer(json::Writer::Style::Compact);
  write_group_config_json(writer, *value);
  return writer.take();
}

// Shared by the tests below. The result is the compact output for an accepted document and the
// full message for a refused one.
struct Case {
  std::string document;
  std::string result;
};

// Rendering options are written in full as soon as one differs from its default, and left out when
// none does. Turning high_performance_sampling off therefore prints all three members, while an
// explicit false for full_frame_copy prints nothing.
TEST(GroupJson, WrittenShapes) {
  // A null target is the same as none, but an empty string is kept as a target. A screen without
  // an aspect ratio takes its own width and height unreduced, so 2560 by 1440 gives 2560:1440 and
  // not 16:9. In array form the route's tag comes first and its content second, and a null in the
  // screen's third place means no diagonal.
  const Case cases[] = {
      {R"({"id": 0, "route": {"kind": "mirror"}})", R"({"id":0,"route":{"kind":"mirror"}})"},
      {R"({"id": 0, "route": {"kind": "mirror"}, "rendering": {"high_performance_sampling": false}})",
       R"({"id":0,"route":{"kind":"mirror"},"rendering":{"high_performance_sampling":false,)"
       R"("full_frame_copy":false,"static_refresh":false}})"},
      {R"({"id": 0, "route": {"kind": "mirror"}, "rendering": {"full_frame_copy": false}})",
       R"({"id":0,"route":{"kind":"mirror"}})"},
      {R"({"route": {"target_id": "A", "kind": "mirror"}, "id": 1})",
       R"({"id":1,"route":{"kind":"mirror","target_id":"A"}})"},
      {R"({"id": 0, "route": {"kind": "mirror", "target_id": null}})",
       R"({"id":0,"route":{"kind":"mirror"}})"},
      {R"({"id": 99, "route": {"kind": "mirror", "target_id": ""}})",
       R"({"id":99,"route":{"kind":"mirror","target_id":""}})"},
      {R"([0, {"kind": "mirror"}])", R"({"id":0,"route":{"kind":"mirror"}})"},
      {R"({"id": 0, "route": ["mirror", "B"]})",
       R"({"id":0,"route":{"kind":"mirror","target_id":"B"}})"},
      {R"({"id": 2, "route": {"kind": "stream_only", "screen": {"width": 2560, "height": 1440, )"
       R"("refresh_millihz": 60000, "diagonal_inches": 24}}})",
       R"({"id":2,"route":{"kind":"stream_only","screen":{"width":2560,"height":1440,)"
       R"("diagonal_inches":24.0,"refresh_millihz":60000,"aspect_ratio":{"width":2560,)"
       R"("height":1440},"rotation":"deg0"}}})"},
      {R"({"id": 2, "route": ["stream_only", [1, 2, null, 3, [4, 5], "deg90"]]})",
       R"({"id":2,"route":{"kind":"stream_only","screen":{"width":1,"height":2,)"
       R"("refresh_millihz":3,"aspect_ratio":{"width":4,"height":5},"rotation":"deg90"}}})"},
      {R"({"id": 0, "route": {"kind": "mirror"}, "reference_source": null})",
       R"({"id":0,"route":{"kind":"mirror"}})"},
      {R"({"id": 0, "route": {"kind": "mirror"}, "reference_source": {"manual": null}})",
       R"({"id":0,"route":{"kind":"mirror"},"reference_source":"manual"})"},
      {R"({"id": 0, "route": {"kind": "mirror"}, "reference_source": {"display": "D"}})",
       R"({"id":0,"route":{"kind":"mirror"},"reference_source":{"display":"D"}})"},
      {R"({"id": 0, "route": {"kind": "mirror"}, "manual_reference": [1920, 1080, 24, null, )"
       R"({"deg90": null}], "sizing_strategy": null, "sizing": null})",
       R"({"id":0,"route":{"kind":"mirror"},"manual_reference":{"width":1920,"height":1080,)"
       R"("diagonal_inches":24.0,"rotation":"deg90"}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(group(c.document), c.result) << c.document;
}

// A wrong type for the route, a bad or repeated kind and broken syntax are reported on the spot,
// while mistakes in the route's other members wait until the whole route has been read. This is
// why a repeated "kind" is at column 44 but a repeated "target_id" is at 74, the end of the
// document.
TEST(GroupJson, ReaderRefusals) {
  // In the case with the route first, the route closes at column 53 and a space follows, so the
  // delayed error is at 54, just before the comma. A missing kind is found at the route's own
  // closing brace, column 78, because without it there is no variant to check the content against.
  // Unlike the optional members, which take null as absent, "rendering" refuses null. The manual
  // reference also insists on a diagonal, though the stored screen can do without one.
  const Case cases[] = {
      {"{}", "missing field `id` at line 1 column 2"},
      {R"({"id": 0, "name": 1})",
       "unknown field `name`, expected one of `id`, `route`, `rendering`, `reference_source`, "
       "`sizing`, `manual_reference`, `sizing_strategy` at line 1 column 16"},
      {R"({"id": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 9"},
      {R"({"id": 0.5})", "invalid type: floating point `0.5`, expected u32 at line 1 column 10"},
      {R"({"id": 0, "route": "mirror"})",
       "invalid type: string \"mirror\", expected internally tagged enum GroupRouteConfig at line "
       "1 column 27"},
      {R"({"id": 0, "route": {"kind": "Mirror"}})",
       "unknown variant `Mirror`, expected `mirror` or `stream_only` at line 1 column 36"},
      {R"({"id": 0, "route": {"kind": 1}})",
       "invalid type: integer `1`, expected variant identifier at line 1 column 29"},
      {R"({"id": 0, "route": {"kind": "mirror", "kind": "mirror"}})",
       "duplicate field `kind` at line 1 column 44"},
      {R"({"id": 0, "route": {"kind": "mirror", "target_id": "A", "target_id": "B"}})",
       "duplicate field `target_id` at line 1 column 74"},
      // Errors of the route's content stand after the route, past the group's brace when the
      // route comes last, and before the next member otherwise.
      {R"({"id": 0, "route": {"kind": "mirror", "screen": {}}})",
       "unknown field `screen`, expected `target_id` at line 1 column 52"},
      {R"({"id": 0, "route": {"kind": "stream_only", "target_id": "A"}})",
       "unknown field `target_id`, expected `screen` at line 1 column 61"},
      {R"({"id": 0, "route": {"kind": "stream_only"}})",
       "missing field `screen` at line 1 column 43"},
      {R"({"id": 0, "route": {"kind": "stream_only", "screen": {"width": 1}}})",
       "missing field `height` at line 1 column 67"},
      {R"({"route": {"kind": "stream_only", "screen": {"w": 1}} , "id": 0})",
       "unknown field `w`, expected one of `width`, `height`, `diagonal_inches`, "
       "`refresh_millihz`, `aspect_ratio`, `rotation` at line 1 column 54"},
      {R"({"id": 0, "route": {"kind": "stream_only", "screen": {"width": 1, "height": 1, )"
       R"("refresh_millihz": 1, "aspect_ratio": {"width": 1, "depth": 1}}}})",
       "unknown field `depth`, expected `width` or `height` at line 1 column 144"},
      {R"({"id": 0, "route": ["stream_only"]})",
       "invalid length 0, expected struct variant GroupRouteConfig::StreamOnly with 1 element at "
       "line 1 column 35"},
      {R"({"id": 0, "route": {"screen": {"width": 1, "height": 1, "refresh_millihz": 1}}})",
       "missing field `kind` at line 1 column 78"},
      {R"({"id": 0, "route": []})", "missing field `kind` at line 1 column 21"},
      // A syntax error inside a buffered member is reported where it is.
      {R"({"id": 0, "route": {"kind": "stream_only", "screen": {"width": 1,, }}})",
       "key must be a string at line 1 column 66"},
      {R"({"id": 0, "route": {"kind": "mirror"}, "rendering": null})",
       "invalid type: null, expected struct RenderingOptions at line 1 column 56"},
      {R"({"id": 0, "route": {"kind": "mirror"}, "rendering": {"static_refresh": 1}})",
       "invalid type: integer `1`, expected a boolean at line 1 column 72"},
      {R"({"id": 0, "route": {"kind": "mirror"}, "manual_reference": {"width": 1, "height": 2}})",
       "missing field `diagonal_inches` at line 1 column 84"},
      {R"({"id": 0, "route": {"kind": "mirror"}, "manual_reference": [1, 2]})",
       "invalid length 2, expected struct ManualReference with 5 elements at line 1 column 65"},
      {R"({"id": 0, "route": {"kind": "mirror"}, "manual_reference": [1, 2, null]})",
       "invalid type: null, expected f64 at line 1 column 70"},
  };
  // The document is printed on failure, since the entries have no names of their own.
  for (const Case& c : cases) EXPECT_EQ(group(c.document), c.result) << c.document;
}

// The manual source carries no data, so it may be a string or an object holding null, but it is
// always written as the string. The display source needs its text and is refused as a bare string.
// An empty display name is accepted and kept.
TEST(GroupJson, ReferenceSourceForms) {
  // The value is placed last in an otherwise valid group, so the prefix has a constant length of
  // 59 characters and columns can be worked out by hand. For example, the nine characters of the
  // quoted "display" end at column 68.
  auto source = [](std::string_view value) {
    return group(R"({"id": 0, "route": {"kind": "mirror"}, "reference_source": )" +
                 std::string(value) + "}");
  };
  // The value starts at column 60.
  const Case cases[] = {
      {R"("manual")", R"({"id":0,"route":{"kind":"mirror"},"reference_source":"manual"})"},
      {R"("display")", "invalid type: unit variant, expected newtype variant at line 1 column 68"},
      {R"("other")", "unknown variant `other`, expected `display` or `manual` at line 1 column 66"},
      {R"({"manual": 1})", "invalid type: integer `1`, expected unit at line 1 column 71"},
      {R"({"display": 1})", "invalid type: integer `1`, expected a string at line 1 column 72"},
      {R"({"display": ""})",
       R"({"id":0,"route":{"kind":"mirror"},"reference_source":{"display":""}})"},
      {R"({"manual": null, "display": "x"})", "expected value at line 1 column 74"},
      {"{}", "expected value at line 1 column 61"},
      {"5", "expected value at line 1 column 60"},
      {"[]", "expected value at line 1 column 60"},
  };
  // Accepted values are compared as whole groups, so these entries also show that the rest of the
  // group is undisturbed.
  for (const Case& c : cases) EXPECT_EQ(source(c.document), c.result) << c.document;
}

}  // namespace
}  // namespace zavo::config
