/*
 * Runs the profile store against simulated machines: what a load creates, migrates, refuses or
 * leaves untouched, and how the store lock behaves between processes. A test typically puts files
 * in the configuration folder, calls a load or save, and compares the result, the error text and
 * the bytes left on disk. The migration tables build a new machine for each case, since a
 * successful load leaves a store that later loads read instead of the older files. System failures
 * come from faults armed just before the call, and lock contention from a second simulated
 * process.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "config/document.h"
#include "config/migration.h"
#include "config/overrides_store.h"
#include "config/store.h"
#include "config/store_fixture.h"
#include "support/error_of.h"

namespace zavo::config {
namespace {

using testing::k_folder;
using testing::StoreFixture;

// The target here differs from the one in the v1 text below, so the target found after a migration
// tells which of the two files was used.
const char* const k_v2_with_target =
    R"({"version": 2, "groups": [{"id": 0, "route": {"kind": "mirror", "target_id": "DISP-2"}}]})";
const char* const k_v1_abc = R"({"version": 1, "target_id": "ABC"})";

// Builds a v2 document with group ids 0 to 16, one group more than the 16 allowed. The comma goes
// before every group but the first, which keeps the JSON well formed, so the refusal is about the
// number of groups and not the syntax.
std::string seventeen_groups() {
  std::string groups;
  for (int i = 0; i < 17; ++i) {
    if (i > 0) groups += ",";
    groups += R"({"id": )" + to_decimal(i) + R"(, "route": {"kind": "mirror"}})";
  }
  return R"({"version": 2, "groups": [)" + groups + "]}";
}

class StoreTest : public StoreFixture {};

TEST_F(StoreTest, FirstRunWithoutFilesWritesTheDefaultStore) {
  auto loaded = load_config_profiles(p, paths);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, new_config_profiles(default_app_config()));
  // The file is the rendered document plus one newline, which the save adds and
  // render_config_profiles does not.
  EXPECT_EQ(store_text(), render_config_profiles(*loaded) + "\n");
  // The defaults go straight into the profile store; a first run without older files does not
  // create a v2 file on the way.
  EXPECT_EQ(contents("config-v2.json"), std::nullopt);
  EXPECT_TRUE(temporary_files().empty());

  // Later loads read the file that was written.
  auto again = load_config_profiles(p, paths);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *loaded);
}

TEST_F(StoreTest, FirstRunMigratesTheOlderFiles) {
  struct Case {
    const char* name;
    // For v2 and v1, nullopt means that the file is not put on the machine at all; for the target
    // it means a mirror route without a target id.
    std::optional<std::string> v2;
    std::optional<std::string> v1;
    std::optional<std::string> target;  // the migrated group's target
  };
  const Case cases[] = {
      {"v2 only", k_v2_with_target, std::nullopt, "DISP-2"},
      {"v1 only", std::nullopt, k_v1_abc, "ABC"},
      {"v2 wins over v1", k_v2_with_target, k_v1_abc, "DISP-2"},
      {"v1 without target", std::nullopt, R"({"version": 1, "target_id": null})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A machine shared between cases would already hold the store written by the first one, and
    // the later cases would load that instead of migrating. The fixture's paths still fit, because
    // the new machine gets the same LOCALAPPDATA.
    platform::sim::Machine fresh;
    fresh.set_variable("LOCALAPPDATA", testing::k_local_app_data);
    platform::Platform& fp = fresh.platform();
    if (c.v2) fresh.files().put_file(paths.legacy_path, *c.v2);
    std::string v1_path = std::string(k_folder) + "\\config-v1.json";
    if (c.v1) fresh.files().put_file(v1_path, *c.v1);

    auto loaded = load_config_profiles(fp, paths);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->profiles.size(), 1u);
    const ConfigProfile& profile = loaded->profiles[0];
    EXPECT_EQ(profile.id, "default");
    EXPECT_EQ(profile.revision, 1u);
    ASSERT_EQ(profile.config.groups.size(), 1u);
    const auto* mirror = profile.config.groups[0].route.mirror();
    ASSERT_NE(mirror, nullptr);
    // Compares two optionals, so the case with a null v1 target passes only if the migrated route
    // has no target either, not an empty string.
    EXPECT_EQ(mirror->target_id, c.target);
    EXPECT_TRUE(fresh.files().contents(paths.profiles_path));

    // The older files stay as they were; a migrated v1 is written out as v2 first.
    if (c.v1) {
      EXPECT_EQ(fresh.files().contents(v1_path), c.v1);
    }
    if (c.v2) {
      EXPECT_EQ(fresh.files().contents(paths.legacy_path), c.v2);
    } else if (c.v1) {
      auto v2 = fresh.files().contents(paths.legacy_path);
      ASSERT_TRUE(v2);
      auto reread = parse_app_config(*v2);
      ASSERT_TRUE(reread) << reread.error();
      // The v2 file written on the way must hold the same configuration as the profile, so a
      // reader of either file sees the same groups.
      EXPECT_EQ(*reread, profile.config);
      EXPECT_EQ(reread->selected_group_id, std::optional<std::uint32_t>(0));
    }
  }
}

TEST_F(StoreTest, UnusableOlderFileRefusesToCreateAStore) {
  const std::string v2 = std::string(k_folder) + "\\config-v2.json";
  const std::string v1 = std::string(k_folder) + "\\config-v1.json";
  struct Case {
    std::optional<std::string> v2;
    std::optional<std::string> v1;
    // Only the start of the message is compared, so a case can stop before the parser's own
    // detail, as the one with "not json" does.
    std::string notice;  // after "cannot initialize config profiles: "
  };
  const Case cases[] = {
      {R"({"version": 1})", std::nullopt,
       v2 + " uses unsupported config version 1 and was left unchanged"},
      {seventeen_groups(), std::nullopt,
       v2 + " is invalid and was left unchanged: configuration may contain at most 16 mapping "
            "groups"},
      // v2 wins even when it is broken and v1 is fine.
      {"not json", k_v1_abc, v2 + " is invalid and was left unchanged: "},
      {std::nullopt, R"({"version": 3})",
       v1 + " uses unsupported config version 3 and was left unchanged"},
      {std::nullopt, R"({"version": 1, "target_id": " "})",
       v1 + " is invalid and was left unchanged: legacy target id cannot be empty"},
      {std::nullopt, R"({"version": 1, "extra": 1})",
       v1 + " is invalid and was left unchanged: unknown field `extra`"},
      {std::nullopt, R"({"version": 1, "reference_source": {"display": " "}})",
       v1 + " is invalid and was left unchanged: legacy reference display id cannot be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    platform::sim::Machine fresh;
    fresh.set_variable("LOCALAPPDATA", testing::k_local_app_data);
    if (c.v2) fresh.files().put_file(v2, *c.v2);
    if (c.v1) fresh.files().put_file(v1, *c.v1);
    // The second attempt shows that the first refusal left no default store behind; such a store
    // would make the next load succeed and hide the user's older settings.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto loaded = load_config_profiles(fresh.platform(), paths);
      ASSERT_FALSE(loaded);
      EXPECT_TRUE(loaded.error().starts_with("cannot initialize config profiles: " + c.notice))
          << loaded.error();
    }
    EXPECT_FALSE(fresh.files().contents(paths.profiles_path));
    EXPECT_EQ(fresh.files().contents(v2), c.v2);
    EXPECT_EQ(fresh.files().contents(v1), c.v1);
  }
}

TEST_F(StoreTest, RepairedOlderFileIsMigratedOnTheNextLoad) {
  put("config-v2.json", "{");
  // This load has to fail without writing a store, or the repaired file put next would never be
  // looked at.
  ASSERT_FALSE(load_config_profiles(p, paths));
  put("config-v2.json", k_v2_with_target);
  auto loaded = load_config_profiles(p, paths);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(store_text());
}

TEST_F(StoreTest, ReadFailuresOtherThanAbsenceAreReported) {
  put("config-v2.json", k_v2_with_target);
  // The number picks which read from now on fails. The load first tries the profile store, which
  // is absent, and then config-v2.json, so the second read is the one for the older file, as the
  // path in the error confirms.
  machine.faults().fail(platform::sim::k_files_read_file, 2, platform::k_error_access_denied);
  auto loaded = load_config_profiles(p, paths);
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().starts_with("could not read " + paths.legacy_path + ": "))
      << loaded.error();
  // An older file that exists but cannot be read must not count as absent: writing the defaults
  // here would keep it from being migrated later.
  EXPECT_FALSE(store_text());

  // Now the first read fails, the one for the profile store itself. Access denied there is
  // reported, where a missing file would have led on to the migration.
  machine.faults().fail(platform::sim::k_files_read_file, 1, platform::k_error_access_denied);
  loaded = load_config_profiles(p, paths);
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().starts_with("could not read " + paths.profiles_path + ": "));
}

// A writer killed half way leaves its temporary file; the next write of that file removes it
// once its process is gone, and leaves alone what a live writer or another file's writer may
// still use. So do the store's save, the overrides' save and the older file's migration.
TEST_F(StoreTest, WritesRemoveTemporaryFilesOfEndedProcesses) {
  struct Case {
    const char* target;
    const char* other;  // a file this write leaves alone
    bool older_file;    // a config-v1.json waits to be migrated into config-v2.json
    // Performs the write under test on the given machine and tells whether it succeeded.
    std::function<bool(platform::Platform&)> write;
  };
  const Case cases[] = {
      {"config-profiles-v1.json", "config-v2.json", false,
       [&](platform::Platform& fp) {
         auto profiles = load_config_profiles(fp, paths);
         return profiles && save_config_profiles(fp, paths, *profiles).has_value();
       }},
      {"display-overrides-v1.json", "config-profiles-v1.json", false,
       [&](platform::Platform& fp) {
         return save_display_overrides(fp, in_folder("display-overrides-v1.json"), {}).has_value();
       }},
      {"config-v2.json", "display-overrides-v1.json", true,
       [&](platform::Platform& fp) { return load_config_profiles(fp, paths).has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    platform::sim::Machine fresh;
    fresh.set_variable("LOCALAPPDATA", testing::k_local_app_data);
    auto put_fresh = [&](const std::string& name, const std::string& bytes) {
      fresh.files().put_file(in_folder(name), bytes);
    };
    if (c.older_file) put_fresh("config-v1.json", k_v1_abc);
    const std::uint32_t live = fresh.start_process().id();
    // The process is started and then killed, so its id is one the machine really gave out and
    // whose owner has ended.
    platform::sim::VirtualProcess& ended = fresh.start_process();
    const std::uint32_t gone = ended.id();
    ended.kill();
    // A temporary file is named after its target, the writer's process id and a further number:
    // for config-v2.json and process 12 that gives ".config-v2.json.12.3.tmp".
    const std::string prefix = "." + std::string(c.target) + ".";
    const std::string stale = prefix + to_decimal(gone) + ".3.tmp";
    // Each name misses one condition for removal. The first two belong to processes still running,
    // another one and the main one; the third has an ended owner but a different target; the last
    // has an "x" before the id, so that part is not a plain process id.
    const std::vector<std::string> kept = {
        prefix + to_decimal(live) + ".0.tmp",
        prefix + to_decimal(platform::sim::k_main_process_id) + ".9.tmp",
        "." + std::string(c.other) + "." + to_decimal(gone) + ".0.tmp",
        "." + std::string(c.target) + ".x" + to_decimal(gone) + ".0.tmp",
    };
    put_fresh(stale, "{");
    for (const auto& name : kept) put_fresh(name, "{");
    ASSERT_TRUE(c.write(fresh.platform()));
    EXPECT_EQ(fresh.files().contents(in_folder(stale)), std::nullopt);
    for (const auto& name : kept) EXPECT_EQ(fresh.files().contents(in_folder(name)), "{") << name;
  }
}

TEST_F(StoreTest, BrokenStoreIsReportedAndLeftAlone) {
  put("config-profiles-v1.json", "{");
  auto loaded = load_config_profiles(p, paths);
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().starts_with(paths.profiles_path +
                                         " is not a valid ZAVO config profile store: "))
      << loaded.error();
  EXPECT_EQ(store_text(), "{");

  // The default profile plus b, c and d makes four, one over the limit of 3. Rendering does not
  // check the limit, so the text parses and the load fails at validation, with a message that
  // lacks the path given for broken JSON.
  ConfigProfiles four = new_config_profiles(default_app_config());
  for (const char* id : {"b", "c", "d"}) four.profiles.push_back({id, 1, default_app_config()});
  put("config-profiles-v1.json", render_config_profiles(four));
  loaded = load_config_profiles(p, paths);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "config profiles may contain at most 3 profiles");

  // An invalid store is not saved either, and nothing is left behind.
  auto saved = save_config_profiles(p, paths, four);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "config profiles may contain at most 3 profiles");
  EXPECT_TRUE(temporary_files().empty());
}

TEST_F(StoreTest, PathsNeedLocalAppData) {
  EXPECT_EQ(paths.profiles_path, std::string(k_folder) + "\\config-profiles-v1.json");
  EXPECT_EQ(paths.legacy_path, std::string(k_folder) + "\\config-v2.json");
  EXPECT_EQ(*config_file_path(p, "display-overrides-v1.json"),
            std::string(k_folder) + "\\display-overrides-v1.json");

  // A variable that is set but empty gives the same error as one that is not set; otherwise the
  // store path would start at the root of a drive.
  machine.set_variable("LOCALAPPDATA", "");
  EXPECT_EQ(error_of(config_store_paths(p)), "LOCALAPPDATA is not available");
  machine.set_variable("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(error_of(config_file_path(p, "x.json")), "LOCALAPPDATA is not available");
}

TEST_F(StoreTest, RevisionAndLookupHelpers) {
  EXPECT_EQ(*next_profile_revision(41), 42u);
  // One more than the largest 64-bit value would wrap to 0 and make a newer profile look older, so
  // the helper returns an error instead.
  EXPECT_EQ(error_of(next_profile_revision(std::numeric_limits<std::uint64_t>::max())),
            "config profile revision overflow");

  ConfigProfiles profiles = new_config_profiles(default_app_config());
  profiles.profiles.push_back({"Work", 3, default_app_config()});
  // Ids are matched without regard to case, but as a whole: "work" finds "Work", while "wor" finds
  // nothing.
  ASSERT_NE(find_config_profile(profiles, "DEFAULT"), nullptr);
  EXPECT_EQ(find_config_profile(profiles, "DEFAULT")->id, "default");
  EXPECT_EQ(find_config_profile(profiles, "work")->revision, 3u);
  EXPECT_EQ(find_config_profile(profiles, "wor"), nullptr);
}

TEST_F(StoreTest, LoadActiveProfileConfigGivesTheStoredSpelling) {
  ConfigProfiles profiles = new_config_profiles(default_app_config());
  profiles.profiles.push_back({"Work", 7, default_app_config()});
  // The active name differs from the stored id in case only, so the result shows whether the id
  // comes from the profile entry or from this field.
  profiles.active_profile = "WORK";
  put("config-profiles-v1.json", render_config_profiles(profiles));
  auto active = load_active_profile_config(p, paths);
  ASSERT_TRUE(active) << active.error();
  EXPECT_EQ(active->id, "Work");
  EXPECT_EQ(active->revision, 7u);
}

TEST_F(StoreTest, LockLeftByAKilledProcessIsTakenOver) {
  auto& holder = machine.start_process();
  {
    auto held = acquire_config_profiles_lock(holder.platform());
    ASSERT_TRUE(held) << held.error();
    // The process dies while the guard still holds the lock, so the lock is abandoned rather than
    // released.
    holder.kill();
    // The guard now refers to a dead process's handle; dropping it must not matter.
  }
  auto taken = acquire_config_profiles_lock(p);
  ASSERT_TRUE(taken) << taken.error();
  // The load runs while this thread still has the lock in `taken`, so holding it must not block a
  // load on the same thread.
  EXPECT_TRUE(load_config_profiles(p, paths));
}

// A holder that never lets go (stopped or hung) fails the store operation after the calling
// thread's wait: the window's UI thread waits less than the other threads.
TEST_F(StoreTest, LockHeldElsewhereFailsAfterTheThreadsWait) {
  auto& holder = machine.start_process();
  std::promise<void> taken;
  std::promise<void> done;
  // The guard lives inside this thread, so the lock is taken and released by the same thread, as
  // mutex ownership requires. `taken` lets the test go on once the lock is held, and `done` keeps
  // it held until the checks are over.
  std::thread holding([&] {
    auto held = acquire_config_profiles_lock(holder.platform());
    EXPECT_TRUE(held);
    taken.set_value();
    done.get_future().wait();
  });
  taken.get_future().wait();
  struct Case {
    std::optional<platform::Duration> set;
    platform::Duration waited;
  };
  // The first case sets nothing and expects the default wait. The second spells out 2 seconds
  // instead of repeating the constant, so a changed UI wait shows up here.
  for (const Case& c : {Case{std::nullopt, k_store_lock_wait},
                        Case{k_ui_store_lock_wait, std::chrono::seconds(2)}}) {
    // Declared outside the `if` so that the shorter wait lasts to the end of this round, covering
    // both the direct lock attempt and the load below, and is gone before the next round.
    std::optional<ScopedStoreLockWait> scope;
    if (c.set) scope.emplace(*c.set);
    const platform::Instant start = p.clock->now();
    auto lock = acquire_config_profiles_lock(p);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error(), "The ZAVO profile store is in use by another ZAVO process; try again.");
    const platform::Duration waited = p.clock->now() - start;
    EXPECT_GE(waited, c.waited);
    // The upper bound catches a wait that ignores the thread's setting: in the UI case the time
    // must be at least 2 and less than 3 seconds.
    EXPECT_LT(waited, c.waited + std::chrono::seconds(1));
    auto loaded = load_active_profile_config(p, paths);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), k_store_in_use_message);
  }
  // The holder must be told to finish before the join, since it waits for this promise and the
  // join would otherwise never return.
  done.set_value();
  holding.join();
  EXPECT_TRUE(acquire_config_profiles_lock(p));
}

// A store of any size would be read whole on the window's thread: past 16 MiB it is refused
// unread, and so is the display overrides file; neither is touched.
TEST_F(StoreTest, FilesOverTheLimitAreRefusedUnread) {
  // One byte over the limit. Spaces alone are not valid JSON either, so the exact size message
  // below shows that the size is checked before any parsing.
  const std::string huge(k_config_file_limit + 1, ' ');
  put("config-profiles-v1.json", huge);
  put("display-overrides-v1.json", huge);
  auto loaded = load_config_profiles(p, paths);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), paths.profiles_path + " is larger than 16 MiB; ZAVO did not read it.");
  const std::string overrides = in_folder("display-overrides-v1.json");
  auto read = load_display_overrides(p, overrides);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), overrides + " is larger than 16 MiB; ZAVO did not read it.");
  // Saving is refused with the same error as loading, so an overrides file too large to read is
  // not replaced by an empty one.
  auto saved = save_display_overrides(p, overrides, DisplayOverrides{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), read.error());
  EXPECT_EQ(store_text(), huge);
  EXPECT_EQ(contents("display-overrides-v1.json"), huge);
}

TEST_F(StoreTest, LockFailuresAreReported) {
  // When the mutex cannot be created the caller gets an error and no guard, so it cannot go on as
  // if it held the lock.
  machine.faults().fail(platform::sim::k_kernel_create_mutex, 1, platform::k_error_access_denied);
  auto lock = acquire_config_profiles_lock(p);
  ASSERT_FALSE(lock);
  EXPECT_TRUE(lock.error().starts_with("could not create config profiles lock: ")) << lock.error();
}

}  // namespace
}  // namespace zavo::config
