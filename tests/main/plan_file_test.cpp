// Reading mapping plan files: what is accepted, the defaults, and every refusal's message.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "main/plan_file.h"

namespace zavo::cli {
namespace {

using mapping::MappingGroupRequest;
using mapping::MirrorRoute;
using mapping::Rotation;
using mapping::StreamOnlyRoute;

// Has no braces and no trailing comma, so it can be spliced in as the last member of a group.
const std::string k_mode =
    R"("mode": {"width": 1920, "height": 1080, "refresh_numerator": 60, "refresh_denominator": 1})";

// One group with the given members besides the mode.
std::string group(const std::string& members) {
  // The comma is added only when there are other members, so `members` must not end with one. The
  // mode comes last, which matters to tests that expect an error position.
  return "{" + members + (members.empty() ? "" : ", ") + k_mode + "}";
}
std::string plan(const std::string& groups) {
  // `groups` is the inner text of the array, with the commas already in place; `plan("")` gives a
  // valid plan without groups.
  return R"({"groups": [)" + groups + "]}";
}

TEST(PlanFile, AGroupWithoutOptionalMembersTakesTheDefaults) {
  // Three ways to leave the options unset: no `rendering` at all, an empty object, and a null for
  // the sampling option. Null is accepted there because that option may be absent; for
  // `full_frame_copy` it is refused, as a later test checks.
  const char* renderings[] = {"", R"("rendering": {}, )",
                              R"("rendering": {"high_performance_sampling": null}, )"};
  for (const char* rendering : renderings) {
    SCOPED_TRACE(rendering);
    // The route names its target before its kind, so the reader cannot depend on the tag coming
    // first.
    auto read = parse_plan(plan(
        group(std::string(rendering) + R"("id": 3, "route": {"target": "D1", "kind": "mirror"})")));
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_EQ(read->groups.size(), 1u);
    const MappingGroupRequest& g = read->groups[0];
    EXPECT_EQ(g.id, 3u);
    EXPECT_EQ(g.mode.width, 1920u);
    EXPECT_EQ(g.mode.height, 1080u);
    EXPECT_EQ(g.mode.refresh_numerator, 60u);
    EXPECT_EQ(g.mode.refresh_denominator, 1u);
    EXPECT_EQ(g.rotation, Rotation::Deg0);
    EXPECT_EQ(g.rendering.high_performance_sampling, std::nullopt);
    EXPECT_FALSE(g.rendering.full_frame_copy);
    EXPECT_FALSE(g.rendering.static_refresh);
    EXPECT_EQ(g.route, mapping::MappingRoute(MirrorRoute{"D1"}));
  }
}

TEST(PlanFile, EveryMemberIsRead) {
  // Unknown members are skipped at the plan and group level, and a `stream_only` route ignores its
  // `target` even though 5 is not a string. A rotation may also be written as an object with one
  // null member, and a line break after the plan is allowed.
  const std::string text =
      "{\"comment\": [1, {\"x\": null}], \"groups\": [" +
      group(
          R"("id": 16, "rotation": "deg270", "route": {"kind": "stream_only", "target": 5}, )"
          R"("rendering": {"high_performance_sampling": false, "full_frame_copy": true, "static_refresh": true}, "extra": {})") +
      ", " +
      group(
          R"("rotation": {"deg90": null}, "id": 0, "route": {"kind": "mirror", "target": " \u00e9 "})") +
      "]}\r\n";
  auto read = parse_plan(text);
  ASSERT_TRUE(read) << read.error().text();
  ASSERT_EQ(read->groups.size(), 2u);
  // An id of 16 reads: refusing it is validation's business.
  EXPECT_EQ(read->groups[0].id, 16u);
  EXPECT_EQ(read->groups[0].rotation, Rotation::Deg270);
  EXPECT_EQ(read->groups[0].route, mapping::MappingRoute(StreamOnlyRoute{}));
  EXPECT_EQ(read->groups[0].rendering.high_performance_sampling, std::optional<bool>(false));
  EXPECT_TRUE(read->groups[0].rendering.full_frame_copy);
  EXPECT_TRUE(read->groups[0].rendering.static_refresh);
  EXPECT_EQ(read->groups[1].rotation, Rotation::Deg90);
  EXPECT_EQ(read->groups[1].route, mapping::MappingRoute(MirrorRoute{" \xC3\xA9 "}));

  auto empty = parse_plan(R"({"groups": []})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->groups.empty());
}

// Duplicates are refused rather than letting the last one win, and numbers are not converted:
// `1.5`, `"1"` and `-1` all fail as an id. 4294967296 is 2^32, the first value too large for 32
// bits. Unlike groups, `rendering` refuses unknown members.
TEST(PlanFile, RefusalsNameWhatWentWrong) {
  const std::string route = R"("route": {"kind": "stream_only"})";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"{}", "missing field `groups`"},
      {R"({"groups": null})", "invalid type: null, expected a sequence"},
      {R"({"groups": [], "groups": []})", "duplicate field `groups`"},
      {plan(group(route)), "missing field `id`"},
      {plan(R"({"id": 1, )" + route + "}"), "missing field `mode`"},
      {plan(group(R"("id": 1)")), "missing field `route`"},
      {plan(group(R"("id": 1, "id": 2, )" + route)), "duplicate field `id`"},
      {plan(group(R"("id": -1, )" + route)), "invalid value: integer `-1`, expected u32"},
      {plan(group(R"("id": 4294967296, )" + route)),
       "invalid value: integer `4294967296`, expected u32"},
      {plan(group(R"("id": 1.5, )" + route)), "invalid type: floating point `1.5`, expected u32"},
      {plan(group(R"("id": "1", )" + route)), "invalid type: string \"1\", expected u32"},
      {plan(R"({"id": 1, )" + route +
            R"(, "mode": {"width": 1, "height": 1, "refresh_numerator": 1}})"),
       "missing field `refresh_denominator`"},
      {plan(group(R"("id": 1, "route": {"target": "D1"})")), "missing field `kind`"},
      {plan(group(R"("id": 1, "route": {"kind": "mirror"})")), "missing field `target`"},
      {plan(group(R"("id": 1, "route": {"kind": "mirror", "target": 7})")),
       "invalid type: integer `7`, expected a string"},
      {plan(group(R"("id": 1, "route": {"kind": "Mirror", "target": "D1"})")),
       "unknown variant `Mirror`, expected `mirror` or `stream_only`"},
      {plan(group(R"("id": 1, "route": {"kind": "mirror", "kind": "mirror", "target": "D1"})")),
       "duplicate field `kind`"},
      {plan(group(R"("id": 1, "rendering": {"fullFrameCopy": true}, )" + route)),
       "unknown field `fullFrameCopy`, expected one of `high_performance_sampling`, "
       "`full_frame_copy`, `static_refresh`"},
      {plan(group(R"("id": 1, "rendering": {"full_frame_copy": null}, )" + route)),
       "invalid type: null, expected a boolean"},
      {plan(group(R"("id": 1, "rendering": null, )" + route)),
       "invalid type: null, expected struct RenderingOptions"},
      {plan(group(R"("id": 1, "rotation": "DEG90", )" + route)),
       "unknown variant `DEG90`, expected one of `deg0`, `deg90`, `deg180`, `deg270`"},
      {plan(group(R"("id": 1, "rotation": null, )" + route)), ""},
      {plan(group(R"("id": 1, "rotation": 90, )" + route)), ""},
      {"", ""},
      {"\xEF\xBB\xBF" + plan(""), ""},
      {plan("") + " {}", "trailing characters"},
      {plan("") + R"( {"groups": []})", "trailing characters"},
      {R"({"groups": [)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = parse_plan(c.text);
    ASSERT_FALSE(read);
    // Every refusal must carry a position, including those for empty text and for text that ends
    // too early.
    EXPECT_TRUE(read.error().positioned);
    // An empty message in a case means that only the refusal and its position are checked, not the
    // wording.
    if (!c.message.empty()) {
      EXPECT_EQ(read.error().message, c.message);
    }
  }
}

// "kind" is the route's tag: a string, nothing else. The positional form is [kind, target].
TEST(PlanFile, RoutesAreTaggedByAKindString) {
  struct Case {
    std::string route;
    std::string message;
  };
  // In the positional form the count must fit the kind: `mirror` takes exactly one target, and
  // `stream_only` takes nothing after the kind, so a further element is reported as trailing
  // characters.
  const Case cases[] = {
      {R"({"kind": 5, "target": "D1"})", "invalid type: integer `5`, expected variant identifier"},
      {R"({"kind": null, "target": "D1"})", "invalid type: null, expected variant identifier"},
      {R"({"kind": {"mirror": null}, "target": "D1"})",
       "invalid type: map, expected variant identifier"},
      {R"(["mirror"])", "invalid length 1, expected struct MappingRoute with 2 elements"},
      {R"(["mirror", "D1", "D2"])", "trailing characters"},
      {R"(["stream_only", "D1"])", "trailing characters"},
      {R"([])", "missing field `kind`"},
      {R"("mirror")", "invalid type: string \"mirror\", expected struct MappingRoute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    auto read = parse_plan(plan(group(R"("id": 1, "route": )" + c.route)));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, c.message);
  }
  // The first element spells out its pair type because the type of the list is deduced from it;
  // the second is then converted to the same pair.
  for (const auto& [route, expected] :
       {std::pair<std::string, mapping::MappingRoute>{R"(["mirror", "D1"])", MirrorRoute{"D1"}},
        {R"(["stream_only"])", StreamOnlyRoute{}}}) {
    SCOPED_TRACE(route);
    auto read = parse_plan(plan(group(R"("id": 1, "route": )" + route)));
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->groups.at(0).route, expected);
  }
}

// An error in a route's members is placed where the group gives up on it: just after the
// route's closing bracket and the blanks that follow, not inside the route.
TEST(PlanFile, RouteMemberErrorsStandAfterTheRoute) {
  // The first route ends before a blank and a comma, the second directly before a comma, so both
  // ways of reaching the expected column are covered.
  const std::string cases[] = {
      R"({"route": {"target": null, "kind": "mirror"} ,"id": 0, )" + k_mode + "}",
      R"({"id": 0, "route": {"kind": "mirror", "target": "A", "target": "B"}, )" + k_mode + "}",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    auto read = parse_plan(plan(text));
    ASSERT_FALSE(read);
    const std::string whole = plan(text);
    // Finds the first closing brace after the route's name, which is the route's own because these
    // routes contain no nested objects. After the blanks are skipped, `after` is the zero-based
    // index of the comma, which equals the one-based column of the last character before it.
    std::size_t after = whole.find('}', whole.find("\"route\"")) + 1;
    while (whole[after] == ' ') ++after;
    EXPECT_EQ(read.error().line, 1u);
    EXPECT_EQ(read.error().column, after) << read.error().text();
  }
}

TEST(PlanFile, ErrorsCarryTheirPosition) {
  auto read = parse_plan("{\"groups\": [\n  {\"id\": 1}\n]}");
  ASSERT_FALSE(read);
  // The position is that of the group's closing brace, where the missing mode becomes certain: on
  // the second line, two blanks and `{"id": 1` fill columns 1 to 10, and the brace is column 11.
  EXPECT_EQ(read.error().text(), "missing field `mode` at line 2 column 11");
  // A byte order mark is not skipped; it is refused at the very first column.
  auto bom = parse_plan("\xEF\xBB\xBF{}");
  ASSERT_FALSE(bom);
  EXPECT_EQ(bom.error().line, 1u);
  EXPECT_EQ(bom.error().column, 1u);
}

// Nesting is bounded like every other document: a deep value in a skipped member cannot
// exhaust the stack.
TEST(PlanFile, DeepNestingIsRefused) {
  // The brackets are never closed, so the depth limit has to act while reading, before the end of
  // the text is found. The member is unknown to the plan, which shows that skipped values are
  // counted too.
  const std::string deep(100000, '[');
  auto read = parse_plan("{\"comment\": " + deep);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "recursion limit exceeded");
  // 127 levels, the plan object included, still read.
  auto limit = parse_plan("{\"groups\": [], \"comment\": " + std::string(126, '[') +
                          std::string(126, ']') + "}");
  // The plan object is level 1 and the 126 arrays are levels 2 to 127. One more array makes 128
  // levels and is refused below.
  EXPECT_TRUE(limit) << limit.error().text();
  auto over = parse_plan("{\"groups\": [], \"comment\": " + std::string(127, '[') +
                         std::string(127, ']') + "}");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "recursion limit exceeded");
}

TEST(PlanFile, ConsoleFormsOfTheErrors) {
  // Code 2 is Windows' file-not-found error. The display form ends with the code in brackets,
  // while the debug form gives code, kind and message as separate fields.
  const ConsoleError io = to_console_error(PlanFileIoError{2});
  EXPECT_EQ(io.display(), "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(io.debug(),
            "Os { code: 2, kind: NotFound, message: \"The system cannot find the file "
            "specified.\" }");
  // The fields are the message, the flag that a position is known, the line and the column. Both
  // forms include the position, and the debug form escapes nothing here because the message has no
  // quotes.
  json::Error error{"missing field `groups`", true, 1, 2};
  const ConsoleError parsed = to_console_error(error);
  EXPECT_EQ(parsed.display(), "missing field `groups` at line 1 column 2");
  EXPECT_EQ(parsed.debug(),
            "JsonError { message: \"missing field `groups`\", line: 1, column: 2 }");
}

}  // namespace
}  // namespace zavo::cli
