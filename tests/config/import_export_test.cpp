/*
 * Runs import and export of configuration profiles against the fixture's simulated machine and
 * file system. Tests put a store file in place, call an operation, and then look at the returned
 * value, the stored document and the files. Import is checked for name matching, revisions,
 * activation and the limit on profiles. Export is checked for a faithful round trip and for its
 * refusals: the application's own files under any spelling, and existing files unless forced.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "config/atomic_write.h"
#include "config/document.h"
#include "config/import_export.h"
#include "config/import_export_target.h"
#include "config/store.h"
#include "config/store_fixture.h"
#include "support/error_of.h"

namespace zavo::config {
namespace {

using testing::k_folder;
using testing::StoreFixture;

// Giving each configuration its own target makes them tell apart in comparisons. The default
// configuration must hold at least one group for the index to be valid.
AppConfig targeted(const std::string& target) {
  AppConfig config = default_app_config();
  config.groups[0].route.value = GroupRouteConfig::Mirror{target};
  return config;
}

class ImportExportTest : public StoreFixture {
 protected:
  // The list must not be empty, because its first id becomes the active profile. Profiles start at
  // revision 3 so that a replacement, which gives 4, cannot be confused with a new profile, which
  // gets 1. The text is put in place directly, without going through the import under test.
  void store(std::vector<std::string> ids) {
    ConfigProfiles profiles;
    profiles.version = 1;
    profiles.active_profile = ids.front();
    for (const auto& id : ids) profiles.profiles.push_back({id, 3, targeted("T-" + id)});
    put("config-profiles-v1.json", render_config_profiles(profiles));
  }
  // Needs a store file that exists and parses, since both results are dereferenced unchecked.
  ConfigProfiles stored() { return *parse_config_profiles(*store_text()); }
};

TEST_F(ImportExportTest, ImportIntoTheStore) {
  store({"Home"});
  AppConfig incoming = targeted("IN");

  // Ids are compared without regard to case, and the message names the profile as it is stored.
  EXPECT_EQ(error_of(import_config_profile(p, paths, "HOME", incoming, false, false)),
            "config profile Home already exists; use --replace to overwrite it");

  // Replacing keeps the stored spelling "Home" and raises the revision from 3 to 4, even though
  // the caller wrote "HOME".
  auto replaced = import_config_profile(p, paths, "HOME", incoming, true, false);
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(replaced->profile.id, "Home");
  EXPECT_EQ(replaced->profile.revision, 4u);
  EXPECT_EQ(replaced->profile.config, incoming);
  EXPECT_TRUE(replaced->is_active);  // it was active already

  // A new profile goes to the end of the list and does not become active unless asked to.
  auto added = import_config_profile(p, paths, "work", incoming, false, false);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->profile.revision, 1u);
  EXPECT_FALSE(added->is_active);
  EXPECT_EQ(stored().profiles.back().id, "work");

  // This is the third profile, which fills the store for the checks that follow.
  auto activated = import_config_profile(p, paths, "Spare", incoming, false, true);
  ASSERT_TRUE(activated);
  EXPECT_TRUE(activated->is_active);
  EXPECT_EQ(stored().active_profile, "Spare");

  // Full store: a new id is refused even with replace; an existing one may be replaced.
  EXPECT_EQ(error_of(import_config_profile(p, paths, "fourth", incoming, true, false)),
            "cannot create config profile fourth; the 3-profile limit is reached");
  // Replacing adds no entry, so the limit of 3 does not stand in its way.
  EXPECT_TRUE(import_config_profile(p, paths, "WORK", targeted("W2"), true, false));
  EXPECT_EQ(stored().profiles.size(), 3u);
}

// Both the id and the configuration are checked before anything is written, so no store file comes
// into being. The message for the configuration is passed on from validation unchanged.
TEST_F(ImportExportTest, ImportRefusesBadInputBeforeTheStore) {
  AppConfig invalid = default_app_config();
  invalid.groups.clear();
  EXPECT_EQ(error_of(import_config_profile(p, paths, "a.b", default_app_config(), false, false)),
            "config profile id must contain 1-32 ASCII letters, digits, underscores, or hyphens");
  EXPECT_EQ(error_of(import_config_profile(p, paths, "ok", invalid, false, false)),
            error_of(validate_app_config(invalid)));
  EXPECT_FALSE(store_text());
}

TEST_F(ImportExportTest, ReadConfigForImport) {
  store({"default"});
  // A store is not an app configuration, though both begin with "version". The first member that
  // gives it away is therefore "active_profile".
  auto store_read = read_config_for_import(p, paths.profiles_path);
  ASSERT_FALSE(store_read);
  EXPECT_TRUE(store_read.error().starts_with(paths.profiles_path +
                                             " is not a valid ZAVO configuration: unknown field "
                                             "`active_profile`"))
      << store_read.error();

  // Only the start of the message is compared, because the rest is the system's own description of
  // the failure.
  std::string missing = std::string(k_folder) + "\\missing.json";
  EXPECT_TRUE(
      error_of(read_config_for_import(p, missing)).starts_with("could not read " + missing + ": "));

  std::string groups;
  // Ids 0 to 16 make 17 groups, one more than allowed. The document is well formed, so it is the
  // validation after parsing that refuses it, and that message comes without the path.
  for (int i = 0; i < 17; ++i) {
    groups += (i ? "," : "") + std::string(R"({"id": )") + to_decimal(i) +
              R"(, "route": {"kind": "mirror"}})";
  }
  put("many.json", R"({"version": 2, "groups": [)" + groups + "]}");
  EXPECT_EQ(error_of(read_config_for_import(p, in_folder("many.json"))),
            "configuration may contain at most 16 mapping groups");
}

// The file holds only the configuration, not the profile's id or revision. Exporting the copy,
// which has another name and revision, therefore has to give the same bytes as the first export.
TEST_F(ImportExportTest, ExportedFileImportsToTheSameConfiguration) {
  store({"default"});
  const std::string file = "C:\\Users\\ada\\Desktop\\backup.json";
  auto exported = export_config_profile(p, paths, "DEFAULT", file, false);
  ASSERT_TRUE(exported) << exported.error();
  auto bytes = machine.files().contents(file);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, print_app_config_json(exported->config) + "\n");

  auto read = read_config_for_import(p, file);
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(import_config_profile(p, paths, "copy", *read, false, false));
  EXPECT_EQ(stored().profiles.back().config, exported->config);
  // Force is needed here because the first export already created the file.
  ASSERT_TRUE(export_config_profile(p, paths, "copy", file, true));
  EXPECT_EQ(machine.files().contents(file), bytes);
}

TEST_F(ImportExportTest, ExportRefusesTheStoreFilesHoweverSpelled) {
  store({"default"});
  const std::string store_refusal = "refusing to export over the config profile store";
  const std::string overrides_refusal = "refusing to export over the display overrides file";
  // The overrides file is created so that its refusal is tested against a file that exists.
  put("display-overrides-v1.json", R"({"version": 1})");
  struct Case {
    std::string target;
    std::string refusal;
  };
  // The spellings vary letter case, dot segments and slash direction, all of which lead to the
  // same file on Windows. A plain comparison of strings would miss every one but the first.
  const Case cases[] = {
      {paths.profiles_path, store_refusal},
      {"c:\\users\\ADA\\appdata\\local\\zavo\\CONFIG-PROFILES-V1.JSON", store_refusal},
      {std::string(k_folder) + "\\..\\ZAVO\\.\\config-profiles-v1.json", store_refusal},
      {"C:/Users/ada/AppData/Local/ZAVO/config-profiles-v1.json", store_refusal},
      {std::string(k_folder) + "\\Display-Overrides-v1.json", overrides_refusal},
  };
  const std::string before = *store_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Force permits replacing ordinary files only, so the refusal has to be the same with and
    // without it.
    for (bool force : {false, true}) {
      auto exported = export_config_profile(p, paths, "default", c.target, force);
      ASSERT_FALSE(exported);
      EXPECT_EQ(exported.error(), c.refusal);
    }
  }
  EXPECT_EQ(store_text(), before);

  // The store need not exist yet to be refused.
  (void)machine.files().delete_file(paths.profiles_path);
  // Calling the check directly shows that the refusal rests on the path, as there is no longer a
  // file whose identity could be compared.
  EXPECT_EQ(error_of(check_export_target(p, paths, paths.profiles_path, true)).message,
            store_refusal);
}

// A target that cannot be looked at is left to the write; one that exists but cannot be named
// is the system's error; an empty path is the write's own refusal.
TEST_F(ImportExportTest, ExportTargetsThatCannotBeExamined) {
  store({"default"});
  EXPECT_EQ(error_of(export_config_profile(p, paths, "default", "", true)),
            "config path has no parent directory");

  const std::string file = "C:\\Users\\ada\\old.json";
  machine.files().put_file(file, "old");
  // The file can be found but its final path cannot be obtained, so the check cannot rule out a
  // protected file and returns the system's code, even with force.
  machine.faults().fail(platform::sim::k_files_final_path, 1, platform::k_error_access_denied);
  auto checked = check_export_target(p, paths, file, true);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().io, platform::k_error_access_denied);

  machine.faults().fail(platform::sim::k_files_identity, 1, platform::k_error_access_denied);
  // Here the lookup of the file itself fails, so the check passes although the file exists and
  // force is off.
  EXPECT_TRUE(check_export_target(p, paths, file, false));
  // The count remains at the one call made above, which shows that the second check ended before
  // asking for the final path.
  EXPECT_EQ(machine.faults().calls(platform::sim::k_files_final_path), 1u);
}

// A refusal must leave the old content as it was. The forced export is checked only for having
// changed the file, as the round trip test covers the exact bytes.
TEST_F(ImportExportTest, ExportOverAnExistingFileNeedsForce) {
  store({"default"});
  const std::string file = "C:\\Users\\ada\\old.json";
  machine.files().put_file(file, "old");
  EXPECT_EQ(error_of(export_config_profile(p, paths, "default", file, false)),
            "refusing to overwrite " + file + "; pass --force to replace it");
  EXPECT_EQ(machine.files().contents(file), "old");
  ASSERT_TRUE(export_config_profile(p, paths, "default", file, true));
  EXPECT_NE(machine.files().contents(file), "old");
}

}  // namespace
}  // namespace zavo::config
