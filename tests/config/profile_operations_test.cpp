/*
 * Tests the operations on stored config profiles, from loading and listing to saving, renaming,
 * deleting and resetting. A test typically writes a store file, runs an operation and parses the
 * file again, so it checks what reached the disk as well as what was returned. Profile ids match
 * without regard to case. Changing a profile's configuration or name raises its revision by one,
 * while activating, deleting and setting flags leave revisions alone. Injected faults on the
 * mutex, on file creation and on flushing show how far an operation got before it stopped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "config/document.h"
#include "config/profile_operations.h"
#include "config/store.h"
#include "config/store_fixture.h"
#include "support/error_of.h"

namespace zavo::config {
namespace {

using testing::StoreFixture;

const std::string k_id_message =
    "config profile id must contain 1-32 ASCII letters, digits, underscores, or hyphens";

// The target serves as a label: comparing configurations shows which profile one was copied from.
AppConfig mirror_config(std::optional<std::string> target) {
  AppConfig config = default_app_config();
  config.groups[0].route.value = GroupRouteConfig::Mirror{std::move(target)};
  return config;
}

// The helpers write and parse the store file directly instead of going through the operations
// under test, so a test can start from revisions it chooses.
class ProfileOperationsTest : public StoreFixture {
 protected:
  // Stores profiles with the given ids and revisions; the first is active unless named.
  void store(std::vector<std::pair<std::string, std::uint64_t>> profiles, std::string active = {}) {
    ConfigProfiles store;
    store.version = 1;
    // The list must not be empty when no active id is given, because front on an empty vector is
    // undefined.
    store.active_profile = active.empty() ? profiles.front().first : active;
    for (auto& [id, revision] : profiles) {
      // Profile a gets target T-a, b gets T-b and so on, so no two profiles share a configuration.
      store.profiles.push_back({id, revision, mirror_config("T-" + id)});
    }
    put("config-profiles-v1.json", render_config_profiles(store));
  }
  // A missing or unparsable store marks the test as failed but does not end it. Returning an empty
  // value then keeps callers from dereferencing a result that is not there.
  ConfigProfiles stored() {
    auto text = store_text();
    EXPECT_TRUE(text);
    auto parsed = parse_config_profiles(text ? *text : "");
    EXPECT_TRUE(parsed);
    return parsed ? *parsed : ConfigProfiles{};
  }
  std::uint64_t revision_of(const std::string& id) {
    // The local copy has to outlive the pointer that the lookup returns into it.
    ConfigProfiles now = stored();
    const ConfigProfile* profile = find_config_profile(now, id);
    // Zero can stand for "no such profile" because validation refuses a zero revision.
    return profile ? profile->revision : 0;
  }
  // Every write of the store from here on fails, so an operation that must not write shows it.
  void forbid_writes() {
    // The fault stays for the rest of the test, so call this after the last write that has to
    // succeed.
    machine.faults().fail_from(platform::sim::k_files_create_new, 1,
                               platform::k_error_access_denied);
  }
};

TEST_F(ProfileOperationsTest, BadIdsAreRefusedBeforeTheLockOrTheFile) {
  // With the lock failing, an id message proves the lock was never asked for.
  machine.faults().fail_from(platform::sim::k_kernel_create_mutex, 1,
                             platform::k_error_access_denied);
  // The cases are empty, one character over the limit of 32, a space, a dot and a letter outside
  // ASCII.
  const std::string bad_ids[] = {"", std::string(33, 'a'), "a b", "a.b", "caf\xc3\xa9"};
  for (const std::string& id : bad_ids) {
    SCOPED_TRACE(id);
    // Rename appears twice because both its old and its new id must be checked. The valid "ok" on
    // the other side leaves one id to blame.
    std::vector<std::function<std::string()>> calls = {
        [&] { return error_of(load_config_profile(p, paths, id)); },
        [&] { return error_of(save_config_profile(p, paths, id)); },
        [&] { return error_of(delete_config_profile(p, paths, id)); },
        [&] { return error_of(activate_config_profile(p, paths, id)); },
        [&] { return error_of(create_config_profile(p, paths, id, true)); },
        [&] { return error_of(rename_config_profile(p, paths, id, "ok")); },
        [&] { return error_of(rename_config_profile(p, paths, "ok", id)); },
        [&] { return error_of(delete_config_profile_ui(p, paths, id)); },
    };
    for (auto& call : calls) EXPECT_EQ(call(), k_id_message);
  }
  EXPECT_FALSE(store_text());
  // Listing takes no id, so it reaches the lock and fails there. That proves the fault is in force
  // and the id messages above really came first.
  EXPECT_EQ(
      error_of(list_config_profiles(p, paths)).rfind("could not create config profiles lock: ", 0),
      0u);
}

TEST_F(ProfileOperationsTest, OperationsThatKeepRevisions) {
  store({{"a", 4}, {"b", 9}, {"c", 2}});
  // The request says B, and both the result and the stored active id keep the spelling b.
  auto activated = activate_config_profile(p, paths, "B");
  ASSERT_TRUE(activated) << activated.error();
  EXPECT_EQ(activated->id, "b");
  EXPECT_EQ(stored().active_profile, "b");  // the stored spelling

  ASSERT_TRUE(set_auto_map_on_login(p, paths, true));
  ASSERT_TRUE(set_launch_intro_disabled(p, paths, true));
  EXPECT_TRUE(stored().auto_map_on_login);
  EXPECT_TRUE(stored().launch_intro_disabled);
  ASSERT_TRUE(set_auto_map_on_login(p, paths, false));
  EXPECT_FALSE(stored().auto_map_on_login);

  // Removing c must not disturb the revisions of the two profiles that stay.
  ASSERT_TRUE(delete_config_profile(p, paths, "C"));
  ASSERT_TRUE(activate_config_profile(p, paths, "b"));  // already active: rewritten, unchanged
  EXPECT_EQ(revision_of("a"), 4u);
  EXPECT_EQ(revision_of("b"), 9u);
  EXPECT_EQ(stored().profiles.size(), 2u);

  // Activating writes even when nothing changes; the flag setters too.
  forbid_writes();
  // Profile b is already active and the intro flag is already set, so these calls can fail only by
  // trying to write.
  EXPECT_FALSE(activate_config_profile(p, paths, "b"));
  EXPECT_FALSE(set_launch_intro_disabled(p, paths, true));
}

TEST_F(ProfileOperationsTest, SaveConfigProfile) {
  store({{"a", 4}, {"b", 9}});
  // Saving to an id copies the active profile's configuration there. Here b receives the T-a
  // configuration of a, keeps its own spelling and goes from revision 9 to 10.
  auto copied = save_config_profile(p, paths, "B");
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(copied->id, "b");
  EXPECT_EQ(copied->revision, 10u);
  EXPECT_EQ(copied->config, mirror_config("T-a"));

  // An unknown id adds a profile at the end with the spelling given and revision 1. The active
  // profile does not change.
  auto added = save_config_profile(p, paths, "New");
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->revision, 1u);
  EXPECT_EQ(stored().profiles.back().id, "New");
  EXPECT_EQ(stored().active_profile, "a");

  // Profiles a, b and New already fill the limit of three.
  EXPECT_EQ(error_of(save_config_profile(p, paths, "fourth")),
            "cannot create config profile fourth; the 3-profile limit is reached");

  // The active profile's own id: nothing written, revision as it was.
  forbid_writes();
  auto same = save_config_profile(p, paths, "A");
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->revision, 4u);
}

TEST_F(ProfileOperationsTest, CreateConfigProfile) {
  store({{"a", 4}});
  // The new profile copies a's configuration but not its revision 4; it starts at 1. The last
  // argument decides whether it also becomes active.
  auto created = create_config_profile(p, paths, "Work", true);
  ASSERT_TRUE(created) << created.error();
  EXPECT_TRUE(created->is_active);
  EXPECT_EQ(created->profile.revision, 1u);
  EXPECT_EQ(created->profile.config, mirror_config("T-a"));
  EXPECT_EQ(stored().active_profile, "Work");

  auto inactive = create_config_profile(p, paths, "home", false);
  ASSERT_TRUE(inactive);
  EXPECT_FALSE(inactive->is_active);
  EXPECT_EQ(stored().active_profile, "Work");

  // An existing id in other letters is found before the limit is.
  EXPECT_EQ(error_of(create_config_profile(p, paths, "HOME", true)),
            "config profile HOME already exists");
  EXPECT_EQ(error_of(create_config_profile(p, paths, "x", true)),
            "cannot create config profile x; the 3-profile limit is reached");
}

TEST_F(ProfileOperationsTest, RenameConfigProfile) {
  store({{"work", 5}, {"home", 2}});
  // Changing only the case is a real rename: the profile must not clash with itself, its revision
  // goes from 5 to 6, and the active id has to follow the new spelling.
  auto renamed = rename_config_profile(p, paths, "WORK", "Work");
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_TRUE(renamed->is_active);
  EXPECT_EQ(renamed->profile.id, "Work");
  EXPECT_EQ(renamed->profile.revision, 6u);
  EXPECT_EQ(stored().active_profile, "Work");

  // Renaming an inactive profile raises its revision from 2 to 3 and leaves the active id alone.
  auto other = rename_config_profile(p, paths, "home", "away");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->is_active);
  EXPECT_EQ(stored().active_profile, "Work");
  EXPECT_EQ(revision_of("away"), 3u);

  // WORK matches the stored Work, which is a different profile from away, so this is a clash.
  EXPECT_EQ(error_of(rename_config_profile(p, paths, "away", "WORK")),
            "config profile WORK already exists");
  EXPECT_EQ(error_of(rename_config_profile(p, paths, "gone", "x")),
            "config profile gone does not exist");

  forbid_writes();
  // The old id is matched ignoring case, and the new one equals the stored spelling exactly. There
  // is nothing to change, so the call succeeds with writes forbidden and the revision stays 6.
  auto unchanged = rename_config_profile(p, paths, "work", "Work");
  ASSERT_TRUE(unchanged) << unchanged.error();
  EXPECT_EQ(unchanged->profile.revision, 6u);
}

TEST_F(ProfileOperationsTest, DeleteConfigProfile) {
  store({{"Main", 1}, {"b", 1}});
  // This message quotes the stored spelling Main rather than the main of the request.
  EXPECT_EQ(error_of(delete_config_profile(p, paths, "main")),
            "cannot delete active config profile Main");
  EXPECT_EQ(error_of(delete_config_profile(p, paths, "zz")), "config profile zz does not exist");
  ASSERT_TRUE(delete_config_profile(p, paths, "B"));
  EXPECT_EQ(stored().profiles.size(), 1u);
}

// Unlike delete_config_profile, this operation may remove the active profile. The one before it
// then becomes active, or the one after it when the first is deleted: from a, b, c, deleting c or
// a activates b, and deleting b activates a.
TEST_F(ProfileOperationsTest, DeleteConfigProfileUiPicksTheNewActiveProfile) {
  struct Case {
    const char* active;
    const char* deleted;
    const char* active_after;
    bool was_active;
  };
  const Case cases[] = {
      {"a", "a", "b", true},
      {"c", "c", "b", true},
      {"b", "b", "a", true},
      {"a", "c", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.active) + " " + c.deleted);
    // The store is written anew for each row, because the row before it removed a profile.
    store({{"a", 1}, {"b", 2}, {"c", 3}}, c.active);
    auto deleted = delete_config_profile_ui(p, paths, c.deleted);
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(deleted->active.id, c.active_after);
    EXPECT_EQ(deleted->was_active, c.was_active);
    EXPECT_EQ(stored().active_profile, c.active_after);
    EXPECT_EQ(stored().profiles.size(), 2u);
  }
  store({{"only", 1}});
  // One profile is left and x is unknown. The unknown id is reported first, so the lookup comes
  // before the rule about the last profile.
  EXPECT_EQ(error_of(delete_config_profile_ui(p, paths, "x")), "config profile x does not exist");
  EXPECT_EQ(error_of(delete_config_profile_ui(p, paths, "ONLY")),
            "cannot delete the last config profile");
}

TEST_F(ProfileOperationsTest, SaveActiveConfigChecksWhatTheUiLoaded) {
  store({{"a", 5}, {"b", 1}});
  AppConfig next = mirror_config("NEW");
  // The caller passes the id and revision it loaded. Revision 4 is behind the stored 5, so saving
  // would overwrite a change the caller has not seen.
  EXPECT_EQ(error_of(save_active_config(p, paths, {"a", 4}, next)),
            "config profile a changed from revision 4 to 5; reload before saving");
  // Profile b is at revision 1 as claimed, but a is the active one. A matching revision is not
  // enough; the active profile must be the same too.
  EXPECT_EQ(error_of(save_active_config(p, paths, {"b", 1}, next)),
            "active config profile changed from b to a; reload before saving");
  EXPECT_EQ(revision_of("a"), 5u);

  auto saved = save_active_config(p, paths, {"A", 5}, next);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->revision, 6u);
  // The temporary store lives until the comparison is finished, so the pointer into it is still
  // valid here.
  EXPECT_EQ(find_config_profile(stored(), "a")->config, next);

  // An invalid configuration is refused before the lock is taken.
  machine.faults().fail_from(platform::sim::k_kernel_create_mutex, 1,
                             platform::k_error_access_denied);
  AppConfig invalid = next;
  invalid.groups.clear();
  // Revision 6 is current after the save above, so the missing groups are the only thing wrong
  // with this request.
  auto refused = save_active_config(p, paths, {"a", 6}, invalid);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), error_of(validate_app_config(invalid)));
}

TEST_F(ProfileOperationsTest, ResetWithoutAStoreDoesNotMigrate) {
  // An unusable older file would stop a load; a reset never reads it.
  put("config-v2.json", "not json");
  auto reset = reset_active_config(p, paths);
  ASSERT_TRUE(reset) << reset.error();
  EXPECT_EQ(reset->id, "default");
  // A new default store starts at revision 1, and the reset counts as one change to it.
  EXPECT_EQ(reset->revision, 2u);
  EXPECT_EQ(reset->config, default_app_config());
  EXPECT_EQ(contents("config-v2.json"), "not json");

  store({{"a", 5}});
  // With a store in place, the reset applies to the active profile and moves its revision from 5
  // to 6.
  reset = reset_active_config(p, paths);
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->revision, 6u);

  // A store that exists but cannot be read is reported, not rebuilt.
  put("config-profiles-v1.json", "{");
  EXPECT_FALSE(reset_active_config(p, paths));
  EXPECT_EQ(store_text(), "{");
}

// Group 0 starts as a stream and group 1 already mirrors TAKEN. Setting a target must therefore
// turn group 0 into a mirror, and group 1 provides the clash tried later.
TEST_F(ProfileOperationsTest, SavedTarget) {
  ConfigProfiles profiles = new_config_profiles(default_app_config());
  AppConfig config = default_app_config();
  GroupConfig second = config.groups[0];
  second.id = 1;
  second.route.value = GroupRouteConfig::Mirror{"TAKEN"};
  config.groups[0].route.value = GroupRouteConfig::StreamOnly{
      StoredStreamScreenConfig{1920, 1080, std::nullopt, 60000, {16, 9}, {}}};
  config.groups.push_back(second);
  profiles.profiles[0].config = config;
  put("config-profiles-v1.json", render_config_profiles(profiles));

  auto set = set_saved_target(p, paths, "DISP-1");
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(set->revision, 2u);
  const auto* mirror = set->config.groups[0].route.mirror();
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->target_id, std::optional<std::string>("DISP-1"));

  // The target taken equals TAKEN when case is ignored. The operation is refused by validation,
  // and the stored revision remains 2.
  auto clash = set_saved_target(p, paths, "taken");
  ASSERT_FALSE(clash);
  // Rebuilds the configuration the refused call would have stored, so the expected message comes
  // from the validator and not from a copied string.
  AppConfig clashing = set->config;
  clashing.groups[0].route.value = GroupRouteConfig::Mirror{"taken"};
  EXPECT_EQ(clash.error(), error_of(validate_app_config(clashing)));
  EXPECT_EQ(revision_of("default"), 2u);

  auto cleared = clear_saved_target(p, paths);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->revision, 3u);
  // Clearing keeps the group a mirror without a target; it does not bring back the stream route
  // that was there before.
  EXPECT_EQ(cleared->config.groups[0].route.mirror()->target_id, std::nullopt);
}

TEST_F(ProfileOperationsTest, RevisionOverflowWritesNothing) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // One more than the maximum would wrap to 0, an invalid revision. Both profiles start at the
  // limit because one call raises b and the others raise a.
  store({{"a", max}, {"b", max}});
  const std::string before = *store_text();
  std::vector<std::function<std::string()>> calls = {
      [&] { return error_of(save_config_profile(p, paths, "b")); },
      [&] { return error_of(reset_active_config(p, paths)); },
      [&] { return error_of(set_saved_target(p, paths, "X")); },
      [&] { return error_of(clear_saved_target(p, paths)); },
      [&] { return error_of(rename_config_profile(p, paths, "a", "c")); },
      [&] {
        return error_of(save_active_config(p, paths, {"a", max}, default_app_config()));
      },
  };
  // The calls run one after another on the same store, so the text compared below would show a
  // write by any of them.
  for (auto& call : calls) EXPECT_EQ(call(), "config profile revision overflow");
  EXPECT_EQ(store_text(), before);
}

TEST_F(ProfileOperationsTest, ReadingOperations) {
  store({{"default", 3}, {"Work", 1}});
  auto loaded = load_config_profile(p, paths, "WORK");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->id, "Work");
  EXPECT_EQ(error_of(load_config_profile(p, paths, "Nope")), "config profile Nope does not exist");
  auto listed = list_config_profiles(p, paths);
  ASSERT_TRUE(listed);
  // The listing returns the whole store, including the active id and the flags, and not just the
  // profile ids.
  EXPECT_EQ(*listed, stored());
}

TEST_F(ProfileOperationsTest, FailedSaveKeepsTheFileAndReleasesTheLock) {
  store({{"a", 1}});
  const std::string before = *store_text();
  // The flush fails while the new text is still in a temporary file. The old store must survive
  // and the temporary file must be removed.
  machine.faults().fail(platform::sim::k_files_flush, 1, platform::k_error_disk_full);
  auto failed = set_saved_target(p, paths, "X");
  ASSERT_FALSE(failed);
  EXPECT_EQ(store_text(), before);
  EXPECT_TRUE(temporary_files().empty());
  // Another process can take the lock at once.
  auto& other = machine.start_process();
  // The fault covered one flush, so this save can succeed if the lock is free. A second process is
  // needed because a thread that still owned the mutex could acquire it again, which would hide a
  // lock that was not released.
  EXPECT_TRUE(set_saved_target(other.platform(), paths, "Y"));
}

}  // namespace
}  // namespace zavo::config
