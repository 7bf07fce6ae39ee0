/*
 * Tests the validators for an app configuration, a profile id and a store of profiles. Small
 * builders make valid groups, screens and profiles; each table row then bends one such value and
 * names the exact message it expects back. A validator reports the first rule that fails, so rows
 * that break two rules at once pin the order of the checks. Reordering checks in the validators
 * can therefore fail these tests even if each rule still works.
 */
#include "config/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "support/error_of.h"

namespace zavo::config {
namespace {

// Leaving out the target gives a route with no target, which is valid. An empty or blank string is
// a target that is present, and validation refuses it; the tables rely on this difference.
GroupConfig mirror_group(std::uint32_t id, std::optional<std::string> target = std::nullopt) {
  GroupConfig group;
  group.id = id;
  group.route.value = GroupRouteConfig::Mirror{std::move(target)};
  return group;
}

// The aspect ratio is copied from the pixel size, so 100 by 100 gives 100:100. Rows that test the
// ratio or the diagonal change it afterwards through screen_of.
GroupConfig stream_group(std::uint32_t id, std::uint32_t width, std::uint32_t height,
                         std::uint32_t millihz) {
  GroupConfig group;
  group.id = id;
  StoredStreamScreenConfig screen;
  screen.width = width;
  screen.height = height;
  screen.refresh_millihz = millihz;
  screen.aspect_ratio = {width, height};
  group.route.value = GroupRouteConfig::StreamOnly{screen};
  return group;
}

// The group must hold a StreamOnly route, since std::get throws for another alternative. The
// reference points into the group, so writing through it changes the configuration under test.
StoredStreamScreenConfig& screen_of(GroupConfig& group) {
  return std::get<GroupRouteConfig::StreamOnly>(group.route.value).screen;
}

AppConfig config_of(std::vector<GroupConfig> groups) {
  AppConfig config;
  config.groups = std::move(groups);
  return config;
}

// Turning success into a fixed word lets one EXPECT_EQ check both the verdict and the wording of a
// row.
std::string outcome(const Status<>& status) {
  return status ? "ok" : status.error();
}

TEST(ConfigValidation, DefaultConfigIsValid) {
  AppConfig config = default_app_config();
  EXPECT_EQ(config.version, 2u);
  ASSERT_EQ(config.groups.size(), 1u);
  EXPECT_EQ(config.groups[0], mirror_group(0));
  EXPECT_EQ(config.selected_group_id, 0u);
  EXPECT_TRUE(validate_app_config(config));
}

// Several rows use group ids such as 2, 4 or 9 while the selected id stays 0 and so names no
// group. They still expect the group's own message, which shows that the selection is checked
// after the groups.
TEST(ConfigValidation, AppConfigRulesInOrder) {
  struct Case {
    std::string name;
    std::function<void(AppConfig&)> change;
    std::string result;
  };
  auto sixteen = [] {
    std::vector<GroupConfig> groups;
    // Ids 0 to 15 use up the whole legal range as well as the limit of 16 groups.
    for (std::uint32_t id = 0; id < 16; ++id) groups.push_back(mirror_group(id));
    return groups;
  };
  const Case cases[] = {
      {"sixteen groups", [&](AppConfig& c) { c.groups = sixteen(); }, "ok"},
      {"seventeen groups",
       [&](AppConfig& c) {
         c.groups = sixteen();
         // Id 3 is already taken, so this breaks the count rule and the duplicate rule together.
         // The count message has to win.
         c.groups.push_back(mirror_group(3));
       },
       "configuration may contain at most 16 mapping groups"},
      {"version",
       [](AppConfig& c) {
         c.version = 3;
         // With no groups either, the version message proves that the version is checked before
         // the group count.
         c.groups.clear();
       },
       "refusing unsupported config version 3"},
      {"no groups", [](AppConfig& c) { c.groups.clear(); },
       "configuration must contain at least one mapping group"},
      {"id 16 before its other rules", [](AppConfig& c) { c.groups = {mirror_group(16, "  ")}; },
       "mapping group id 16 must be between 0 and 15"},
      {"blank target", [](AppConfig& c) { c.groups = {mirror_group(0, " \t\u3000")}; },
       "mapping group 0 has an empty target id"},
      {"no target", [](AppConfig& c) { c.groups = {mirror_group(0)}; }, "ok"},
      {"duplicate id after the second group's own checks",
       [](AppConfig& c) {
         // The second group repeats id 3 and also has an empty target. A group's own fields are
         // checked before its id is compared with earlier ones, so the target message comes first.
         c.groups = {mirror_group(3), mirror_group(3, "")};
       },
       "mapping group 3 has an empty target id"},
      {"duplicate id",
       [](AppConfig& c) {
         c.groups = {mirror_group(3), mirror_group(3)};
       },
       "mapping group id 3 is duplicated"},
      {"targets differing in case clash",
       [](AppConfig& c) {
         // The ids differ only in letter case, and the message quotes the spelling of the later
         // group.
         c.groups = {mirror_group(0, "\\\\?\\DISPLAY#A"), mirror_group(1, "\\\\?\\display#a")};
       },
       "mirror target \\\\?\\display#a belongs to more than one mapping group"},
      {"a leading blank makes another target",
       [](AppConfig& c) {
         // Targets are compared without trimming, although a target made up of nothing but blanks
         // is refused.
         c.groups = {mirror_group(0, "A"), mirror_group(1, " A")};
       },
       "ok"},
      {"largest stream screen",
       [](AppConfig& c) { c.groups = {stream_group(0, 16384, 16384, 1000)}; }, "ok"},
      {"stream too wide", [](AppConfig& c) { c.groups = {stream_group(2, 16385, 10, 1000)}; },
       "mapping group 2 stream dimensions must be between 1 and 16384"},
      {"stream too slow", [](AppConfig& c) { c.groups = {stream_group(2, 100, 100, 999)}; },
       "mapping group 2 stream refresh must be between 1000 and 1000000 millihertz"},
      {"stream ratio zero",
       [](AppConfig& c) {
         c.groups = {stream_group(2, 100, 100, 60000)};
         // The zero goes into the ratio alone. Passing a zero height to stream_group would break
         // the pixel size rule as well.
         screen_of(c.groups[0]).aspect_ratio.height = 0;
       },
       "mapping group 2 stream aspect ratio dimensions must be positive"},
      {"stream diagonal 0.39 in",
       [](AppConfig& c) {
         c.groups = {stream_group(2, 100, 100, 60000)};
         // 0.39 in is 9.906 mm, just under the 10 mm minimum; the 0.4 in of the next row is 10.16
         // mm and passes.
         screen_of(c.groups[0]).diagonal_inches = 0.39;
       },
       "mapping group 2 stream diagonal must be between 10 and 10000 millimetres"},
      {"stream diagonal 0.4 in",
       [](AppConfig& c) {
         c.groups = {stream_group(2, 100, 100, 60000)};
         screen_of(c.groups[0]).diagonal_inches = 0.4;
       },
       "ok"},
      {"stream diagonal not a number",
       [](AppConfig& c) {
         c.groups = {stream_group(2, 100, 100, 60000)};
         // Ordered comparisons with NaN are false, so a check for "too small or too large" would
         // let it through. The range test must refuse it too.
         screen_of(c.groups[0]).diagonal_inches = std::nan("");
       },
       "mapping group 2 stream diagonal must be between 10 and 10000 millimetres"},
      {"blank reference display",
       [](AppConfig& c) {
         c.groups = {mirror_group(4)};
         c.groups[0].reference_source = ReferenceSource{ReferenceSource::Display{" "}};
       },
       "mapping group 4 has an empty reference display id"},
      {"bad sizing",
       [](AppConfig& c) {
         c.groups = {mirror_group(4)};
         // A default SizingRequest is invalid in itself. The detail after the colon is taken from
         // compute_virtual_mode, so this row fixes just the prefix.
         c.groups[0].sizing = SizingRequest{};
       },
       "mapping group 4 has invalid sizing parameters: " +
           error_of(virtual_display::compute_virtual_mode(SizingRequest{})).message()},
      {"manual reference with zero width",
       [](AppConfig& c) {
         c.groups = {mirror_group(9)};
         c.groups[0].manual_reference =
             ManualReference{0, 1080, 24.0, std::nullopt, Rotation::Deg0};
       },
       "invalid manual reference measurements"},
      {"selected group present", [](AppConfig& c) { c.selected_group_id = 0; }, "ok"},
      {"selected group missing", [](AppConfig& c) { c.selected_group_id = 5; },
       "selected mapping group id 5 does not exist"},
  };
  for (const Case& c : cases) {
    // A fresh configuration for each row keeps the changes of one row out of the next.
    AppConfig config = config_of({mirror_group(0)});
    c.change(config);
    EXPECT_EQ(outcome(validate_app_config(config)), c.result) << c.name;
  }
}

// The long accepted id is 26 letters and 6 digits, 32 characters; the refused one has one digit
// more. The last refused id ends in a two-byte UTF-8 letter, which is not ASCII.
TEST(ConfigValidation, ProfileIds) {
  const std::string message =
      "config profile id must contain 1-32 ASCII letters, digits, underscores, or hyphens";
  for (std::string_view id : {"default", "a", "Work_2-b", "abcdefghijklmnopqrstuvwxyz012345"}) {
    EXPECT_TRUE(validate_profile_id(id)) << id;
  }
  for (std::string_view id :
       {"", "abcdefghijklmnopqrstuvwxyz0123456", "my work", "a.b", "caf\xc3\xa9"}) {
    EXPECT_EQ(outcome(validate_profile_id(id)), message) << id;
  }
}

ConfigProfiles store_of(std::vector<ConfigProfile> profiles, std::string active = "default") {
  ConfigProfiles store;
  store.active_profile = std::move(active);
  store.profiles = std::move(profiles);
  return store;
}

// Revision 1 is the default because a store with a zero revision is refused.
ConfigProfile profile(std::string id, std::uint64_t revision = 1,
                      AppConfig config = default_app_config()) {
  return ConfigProfile{std::move(id), revision, std::move(config)};
}

TEST(ConfigValidation, ProfileStoreRulesInOrder) {
  // Paired with revision 0, this configuration must yield the revision message; with revision 1,
  // its own message comes through without a prefix.
  AppConfig broken = default_app_config();
  broken.groups.clear();
  ConfigProfiles wrong_version = store_of({});
  // This store has no profiles either, so the version check must come before the count.
  wrong_version.version = 2;
  struct Case {
    std::string name;
    ConfigProfiles store;
    std::string result;
  };
  // Some rows break a later rule too: none of the four profiles is the active "default", and "a b"
  // names no stored profile. The count and the id format are reported before the missing active
  // profile.
  const Case cases[] = {
      {"one profile", store_of({profile("default")}), "ok"},
      {"active id ignoring case", store_of({profile("work")}, "WORK"), "ok"},
      {"version first", wrong_version, "unsupported config profiles version 2"},
      {"no profiles", store_of({}), "config profiles must contain at least one profile"},
      {"four profiles", store_of({profile("a"), profile("b"), profile("c"), profile("d")}),
       "config profiles may contain at most 3 profiles"},
      {"bad active id", store_of({profile("a")}, "a b"),
       "config profile id must contain 1-32 ASCII letters, digits, underscores, or hyphens"},
      {"zero revision before the config",
       store_of({profile("default"), profile("other", 0, broken)}),
       "config profile other has an invalid zero revision"},
      {"duplicate id", store_of({profile("default"), profile("DEFAULT")}),
       "config profile id DEFAULT is duplicated"},
      {"config message unchanged", store_of({profile("default", 1, broken)}),
       "configuration must contain at least one mapping group"},
      {"active missing", store_of({profile("a")}, "b"), "active config profile b does not exist"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(validate_config_profiles(c.store)), c.result) << c.name;
  }
}

}  // namespace
}  // namespace zavo::config
