/*
 * Pins the exact text and error messages of the profile store and app configuration documents. One
 * path runs from built values through the printers to literal text, and from there through the
 * parsers back to equal values. The other feeds hand-written JSON to the parsers and compares the
 * whole error, column included, so a changed message or a shifted position fails. The small
 * helpers build a minimal store, a store with many optional members set, and a one-string outcome
 * that lets success and failure share one table.
 */
#include "config/document.h"

#include <gtest/gtest.h>

#include <string>

#include "config/geometry_json.h"
#include "config/group_json.h"
#include "support/error_of.h"

namespace zavo::config {
namespace {

// The version is left at the type's own default, which the byte test below expects to print as 1.
// The active name has to match the id of the single profile for the store to be consistent.
ConfigProfiles default_store() {
  ConfigProfiles store;
  store.active_profile = "default";
  store.profiles.push_back(ConfigProfile{"default", 1, default_app_config()});
  return store;
}

// Members at their defaults are absent: neither login flag nor any rendering, sizing or reference
// member shows up in the text. The output also ends at the closing brace with no newline.
TEST(ConfigDocument, DefaultStoreIsWrittenByteForByte) {
  EXPECT_EQ(render_config_profiles(default_store()),
            "{\n"
            "  \"version\": 1,\n"
            "  \"active_profile\": \"default\",\n"
            "  \"profiles\": [\n"
            "    {\n"
            "      \"id\": \"default\",\n"
            "      \"revision\": 1,\n"
            "      \"config\": {\n"
            "        \"version\": 2,\n"
            "        \"groups\": [\n"
            "          {\n"
            "            \"id\": 0,\n"
            "            \"route\": {\n"
            "              \"kind\": \"mirror\"\n"
            "            }\n"
            "          }\n"
            "        ],\n"
            "        \"selected_group_id\": 0\n"
            "      }\n"
            "    }\n"
            "  ]\n"
            "}");
}

// A store that uses every member the documents know.
ConfigProfiles rich_store() {
  // Starting from the default store gives two profiles in the end, so the separator between array
  // elements is covered as well.
  ConfigProfiles store = default_store();
  store.auto_map_on_login = true;
  store.launch_intro_disabled = true;
  AppConfig config;
  GroupConfig mirror;
  mirror.id = 3;
  // The text mixes backslashes, quotes, a tab, a two-byte UTF-8 letter and the control character
  // 0x1f, because each takes a different path through string escaping.
  mirror.route.value = GroupRouteConfig::Mirror{"\\\\?\\DISPLAY#\"q\"\t\xc3\xa4\x1f"};
  mirror.rendering.high_performance_sampling = false;
  mirror.rendering.static_refresh = true;
  mirror.reference_source = ReferenceSource{ReferenceSource::Display{"ref-display"}};
  SizingRequest sizing;
  // The reference has a diagonal and no aspect ratio while the target has both dimensions and a
  // ratio, so both physical forms and both states of the optional ratio pass through one request.
  sizing.reference = {{3840, 2160}, DiagonalMm{685.8}, std::nullopt, Rotation::Deg0};
  sizing.target = {{1920, 1200}, DimensionsMm{518.4, 324.0}, AspectRatio{16, 10}, Rotation::Deg90};
  sizing.strategy = SizingStrategy::RoundedScale;
  sizing.alignment = 8;
  sizing.preferred_refresh_millihz = 59940;
  mirror.sizing = sizing;
  mirror.sizing_strategy = SizingStrategy::IntegerScale;
  config.groups.push_back(mirror);
  GroupConfig stream;
  stream.id = 1;
  StoredStreamScreenConfig screen{2560, 1440, 27.0, 120000, {16, 9}, Rotation::Deg270};
  stream.route.value = GroupRouteConfig::StreamOnly{screen};
  stream.reference_source = ReferenceSource{ReferenceSource::Manual{}};
  stream.manual_reference = ManualReference{1920, 1080, 23.8, AspectRatio{16, 9}, Rotation::Deg180};
  config.groups.push_back(stream);
  store.profiles.push_back(ConfigProfile{"work", 42, config});
  store.active_profile = "work";
  return store;
}

// Comparing the values matters as much as comparing the bytes: if the writer dropped a member,
// both texts would still agree, and only the comparison with the original store would show the
// loss.
TEST(ConfigDocument, WriteReadWriteGivesTheSameBytes) {
  const ConfigProfiles store = rich_store();
  const std::string first = render_config_profiles(store);
  auto read = parse_config_profiles(first);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, store);
  EXPECT_EQ(render_config_profiles(*read), first);
  // Spot checks of the written forms inside.
  EXPECT_NE(first.find("\"target_id\": \"\\\\\\\\?\\\\DISPLAY#\\\"q\\\"\\t\xc3\xa4\\u001f\""),
            std::string::npos);
  // A whole number held as a floating point value keeps its ".0" in the text.
  EXPECT_NE(first.find("\"diagonal_inches\": 27.0,"), std::string::npos);
  EXPECT_NE(first.find("\"reference_source\": \"manual\""), std::string::npos);
  // The two flags are written in a fixed order, which is the reverse of the order rich_store
  // assigns them in.
  EXPECT_NE(first.find("\"launch_intro_disabled\": true,\n  \"auto_map_on_login\": true,\n"),
            std::string::npos);
}

TEST(ConfigDocument, AppConfigPrintsAsAWholeDocument) {
  AppConfig config = default_app_config();
  // An empty selection leaves the member out altogether instead of writing null.
  config.selected_group_id.reset();
  EXPECT_EQ(print_app_config_json(config),
            "{\n  \"version\": 2,\n  \"groups\": [\n    {\n      \"id\": 0,\n      \"route\": {\n"
            "        \"kind\": \"mirror\"\n      }\n    }\n  ]\n}");
  // The added newline shows that the parser accepts white space after the closing brace, which
  // exported files end with.
  auto read = parse_app_config(print_app_config_json(config) + "\n");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, config);
}

// Success collapses to "ok", so the table checks only that a document is accepted, not what was
// read from it.
std::string store_outcome(std::string_view document) {
  auto store = parse_config_profiles(document);
  return store ? "ok" : store.error();
}

TEST(ConfigDocument, StoreReaderErrors) {
  const std::string group = R"({"id": 0, "route": {"kind": "mirror"}})";
  const std::string config = R"({"version": 2, "groups": [)" + group + "]}";
  const std::string profile = R"({"id": "a", "revision": 1, "config": )" + config + "}";
  // The given members come first, so columns inside them can be counted from the opening brace.
  // They must end with a comma, because "profiles" follows directly.
  auto store = [&](std::string_view members) {
    return "{" + std::string(members) + R"("profiles": [)" + profile + "]}";
  };
  struct Case {
    std::string document;
    std::string result;
  };
  // Columns count from 1 and point at the last character consumed. In the duplicate case the
  // second "version" key spans columns 16 to 24, so the error is at 24. Version 7 is accepted, so
  // parsing does not judge the number. In the array form the two flags may be left out and take
  // their defaults, which is why two elements are reported as length 4: only the fifth, the
  // profiles, cannot be filled in.
  const Case cases[] = {
      {store(R"("version": 1, "active_profile": "a", )"), "ok"},
      {store(R"("version": 7, "active_profile": "a", "launch_intro_disabled": false, )"), "ok"},
      {store("\r\n\"version\": 1,\r\n\"active_profile\": \"a\",\r\n") + "\r\n\r\n", "ok"},
      {store(R"("version": 1, "active_profile": "a", "launch_intro_disabled": null, )"),
       "invalid type: null, expected a boolean at line 1 column 67"},
      {store(R"("Version": 1, )"),
       "unknown field `Version`, expected one of `version`, `active_profile`, "
       "`launch_intro_disabled`, `auto_map_on_login`, `profiles` at line 1 column 10"},
      {store(R"("version": 1, "version": 1, )"), "duplicate field `version` at line 1 column 24"},
      {R"({"version": 1, "profiles": []})", "missing field `active_profile` at line 1 column 30"},
      {store(R"("version": 1, "active_profile": "a", )") + "}",
       "trailing characters at line 1 column 158"},
      {"\xEF\xBB\xBF" + store(R"("version": 1, "active_profile": "a", )"),
       "expected value at line 1 column 1"},
      {R"({"version": 1, "active_profile": "a", "profiles": [{"id": "a", "revision": 1.0}]})",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 78"},
      {R"({"version": 1, "active_profile": "a", "profiles": [{"id": "a", "revision": -1}]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 77"},
      {R"({"version": 1, "active_profile": "a", "profiles": [{"id": "a", "revision": "1"}]})",
       "invalid type: string \"1\", expected u64 at line 1 column 78"},
      {R"({"version": 1, "active_profile": "a", "profiles": [{"id": "a", "x": 1}]})",
       "unknown field `x`, expected one of `id`, `revision`, `config` at line 1 column 66"},
      {R"({"version": 1, "active_profile": "a", "profiles": {}})",
       "invalid type: map, expected a sequence at line 1 column 50"},
      {R"([1, "a"])",
       "invalid length 4, expected struct ConfigProfiles with 5 elements at line 1 "
       "column 8"},
      {"[1, \"a\", false, false, [], 5]", "trailing characters at line 1 column 28"},
      {"7", "invalid type: integer `7`, expected struct ConfigProfiles at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(store_outcome(c.document), c.result) << c.document;
}

// An explicit null reads as no selection but still counts as the member being present, so a second
// occurrence is a duplicate.
TEST(ConfigDocument, AppConfigSelectedGroup) {
  auto read = parse_app_config(R"({"version": 2, "groups": [], "selected_group_id": null})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->selected_group_id);
  EXPECT_EQ(
      error_of(parse_app_config(
          R"({"version": 2, "groups": [], "selected_group_id": null, "selected_group_id": 1})")),
      "duplicate field `selected_group_id` at line 1 column 75");
  EXPECT_EQ(error_of(parse_app_config(R"({"groups": []})")),
            "missing field `version` at line 1 column 14");
}

// With 124 brackets the nesting is 4 + 124 = 128 and is refused at the last opening bracket,
// column 69 + 124 = 193. One pair fewer gives 127, which is read to the end, so the ordinary
// complaint about the unknown member appears instead.
TEST(ConfigDocument, DepthBeyondTheLimitIsRefused) {
  std::string deep = R"({"version": 2, "groups": [{"id": 0, "route": {"kind": "mirror", "x": )";
  // The document's object, "groups", the group and the route are four levels.
  deep += std::string(124, '[') + std::string(124, ']') + "}}]}";
  EXPECT_EQ(error_of(parse_app_config(deep)), "recursion limit exceeded at line 1 column 193");
  // The search is for two brackets in a row because the first single one opens "groups". Removing
  // one opening and one closing bracket keeps the document balanced.
  deep.erase(deep.find("[["), 1);
  deep.erase(deep.find(']'), 1);
  EXPECT_EQ(error_of(parse_app_config(deep)),
            "unknown field `x`, expected `target_id` at line 1 column 317");
}

}  // namespace
}  // namespace zavo::config
