/*
 * Runs the atomic file write on a simulated machine whose file operations can be told to fail at a
 * chosen call. Most tests go through the fixture's write(), the others through the config file
 * functions built for whole documents. They then compare the target's contents, the error text and
 * the .tmp files left in the folder, so a failed write must show both its message and an untouched
 * target.
 */
#include "config/atomic_write.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/document.h"
#include "platform/errors.h"
#include "platform/sim/machine.h"

namespace zavo::config {
namespace {

// The folder part of k_target. Expected messages are put together from it, so the two must change
// together.
constexpr const char* k_folder = "C:\\Users\\user\\AppData\\Local\\ZAVO";
constexpr const char* k_target = "C:\\Users\\user\\AppData\\Local\\ZAVO\\config-profiles-v1.json";

// Each test gets a new machine, so files, injected faults and call counts do not carry over from
// one test to the next.
class AtomicWrite : public ::testing::Test {
 protected:
  // The text is a Result so that a test can pass in a rendering failure. The default ends without
  // a line feed; the writer adds it, which is why the expected contents end in one.
  Status<> write(std::string_view target = k_target, bool replace = true,
                 Result<std::string> text = std::string("{\n  \"new\": 1\n}")) {
    // The callback refers to the parameter `text`, which lives until this call returns.
    return write_file_atomically(
        machine.platform(), "config profiles", "config profiles", target, [&]() { return text; },
        replace);
  }

  // A folder that cannot be listed gives an empty list, so an empty result alone does not prove
  // that the folder was made.
  std::vector<std::string> temp_files(std::string_view folder = k_folder) {
    std::vector<std::string> names;
    auto entries = machine.files().list_directory(folder);
    if (!entries) return names;
    for (const auto& entry : *entries) {
      if (entry.name.ends_with(".tmp")) names.push_back(entry.name);
    }
    return names;
  }

  platform::sim::Machine machine;
};

TEST_F(AtomicWrite, ReplacesTheTargetWithTheTextAndOneLineFeed) {
  machine.files().put_file(k_target, "old");
  ASSERT_TRUE(write());
  EXPECT_EQ(machine.files().contents(k_target), "{\n  \"new\": 1\n}\n");
  EXPECT_TRUE(temp_files().empty());
  EXPECT_EQ(machine.files().open_file_count(), 0u);
}

TEST_F(AtomicWrite, CreatesMissingFoldersAndGoesThroughTheCurrentFolderForABareName) {
  // No folder has been put on the machine yet, so the write has to create the target's folder
  // itself.
  ASSERT_TRUE(write());
  EXPECT_EQ(machine.files().contents(k_target), "{\n  \"new\": 1\n}\n");
  machine.files().put_directory("C:\\work");
  machine.files().set_current_directory("C:\\work");
  // A bare name has no folder part; the file and its temporary one belong in the current folder,
  // C:\work.
  ASSERT_TRUE(write("config.json"));
  EXPECT_EQ(machine.files().contents("C:\\work\\config.json"), "{\n  \"new\": 1\n}\n");
  EXPECT_TRUE(temp_files("C:\\work").empty());
}

TEST_F(AtomicWrite, PathsWithoutAFolderAreRefused) {
  // An empty path, a drive root and a drive alone: none names a file inside a folder, so there is
  // no place for the temporary file.
  for (std::string_view target : {"", "C:\\", "C:"}) {
    auto written = write(target);
    ASSERT_FALSE(written) << target;
    EXPECT_EQ(written.error(), "config profiles path has no parent directory") << target;
  }
}

TEST_F(AtomicWrite, TemporaryNamesCarryTheFileNameProcessIdAndCounter) {
  machine.files().put_directory(k_folder);
  // Only the first create fails. A retry under another name would succeed, so the failure below
  // also shows that access denied ends the write at once, unlike a name already taken.
  machine.faults().fail(platform::sim::k_files_create_new, 1, platform::k_error_access_denied);
  auto written = write();
  ASSERT_FALSE(written);
  // The temporary name is a dot, the target's file name, the process id and a counter, then .tmp,
  // in the target's own folder.
  const std::string prefix = std::string("could not create temporary config ") + k_folder +
                             "\\.config-profiles-v1.json.1000.";
  const std::string suffix = ".tmp: " + platform::win32_error_text(platform::k_error_access_denied);
  ASSERT_TRUE(written.error().starts_with(prefix)) << written.error();
  ASSERT_TRUE(written.error().ends_with(suffix)) << written.error();
  // Cuts out what stands between prefix and suffix. The two assertions above must come first,
  // since the lengths only make sense when both match. The counter's value is not fixed, so just
  // its digits are checked.
  std::string counter =
      written.error().substr(prefix.size(), written.error().size() - prefix.size() - suffix.size());
  EXPECT_FALSE(counter.empty());
  EXPECT_EQ(counter.find_first_not_of("0123456789"), std::string::npos) << counter;
}

// Each injected fault gives its message, leaves no temporary file and keeps the old target.
TEST_F(AtomicWrite, FaultsLeaveTheTargetAndNoTemporaryFile) {
  // The message is matched at its two ends because the counter in the temporary name between them
  // varies. An empty message_end matches any message.
  struct Case {
    std::string name;
    std::function<void(platform::sim::Faults&)> inject;
    std::string message_start;
    std::string message_end;
  };
  // Also expected when a write reports success but stores 0 bytes: the writer treats no progress
  // as a full disk rather than trying forever.
  const std::string full = platform::win32_error_text(platform::k_error_disk_full);
  const std::string denied = platform::win32_error_text(platform::k_error_access_denied);
  const Case cases[] = {
      {"every temporary name taken",
       [](auto& f) {
         // Fails every create from the first on, so each name tried looks taken until the writer
         // gives up, after 32 names.
         f.fail_from(platform::sim::k_files_create_new, 1, platform::k_error_file_exists);
       },
       "could not allocate a unique temporary config file", ""},
      {"a write that stores nothing",
       [](auto& f) { f.short_write(platform::sim::k_files_write, 1, 0); },
       std::string("could not write temporary config profiles ") + k_folder +
           "\\.config-profiles-v1.json.1000.",
       ".tmp: " + full},
      {"the line feed fails",
       [](auto& f) { f.fail(platform::sim::k_files_write, 2, platform::k_error_disk_full); },
       "could not write temporary config profiles ", ": " + full},
      {"the flush fails",
       [](auto& f) { f.fail(platform::sim::k_files_flush, 1, platform::k_error_access_denied); },
       "could not write temporary config profiles ", ": " + denied},
      {"the replace fails",
       [](auto& f) {
         f.fail(platform::sim::k_files_replace_file, 1, platform::k_error_access_denied);
       },
       std::string("could not atomically replace ") + k_target + ": " + denied, ""},
  };
  for (const Case& c : cases) {
    // Drops the faults of the case before; the call counts run on, and the total after the loop
    // relies on that.
    machine.faults().clear();
    // Puts the old target back for each case, so that the last one reaches the replace call and a
    // changed target would show.
    machine.files().put_file(k_target, "old");
    c.inject(machine.faults());
    auto written = write();
    ASSERT_FALSE(written) << c.name;
    EXPECT_TRUE(written.error().starts_with(c.message_start)) << c.name << ": " << written.error();
    EXPECT_TRUE(written.error().ends_with(c.message_end)) << c.name << ": " << written.error();
    EXPECT_EQ(machine.files().contents(k_target), "old") << c.name;
    EXPECT_TRUE(temp_files().empty()) << c.name;
    EXPECT_EQ(machine.files().open_file_count(), 0u) << c.name;
  }
  // 32 names tried in the first case and one in each of the other four: 36 creates. A change to
  // the retry limit or the list of cases changes this sum.
  EXPECT_EQ(machine.faults().calls(platform::sim::k_files_create_new), 32u + 4u);
}

TEST_F(AtomicWrite, ARenderingFailureLeavesNoTemporaryFile) {
  // The failed Result comes back from the callback, and the writer puts its own words before "no
  // text".
  auto written = write(k_target, true, fail("no text"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "could not serialize config profiles: no text");
  EXPECT_TRUE(temp_files().empty());
  EXPECT_FALSE(machine.files().contents(k_target));
}

TEST_F(AtomicWrite, AShortWriteIsCompleted) {
  // The first write stores only 3 bytes, the brace, the line feed and one space. The writer has to
  // go on from the fourth byte; starting over would double the beginning, and stopping would cut
  // the text.
  machine.faults().short_write(platform::sim::k_files_write, 1, 3);
  ASSERT_TRUE(write());
  EXPECT_EQ(machine.files().contents(k_target), "{\n  \"new\": 1\n}\n");
}

TEST_F(AtomicWrite, ATargetDeletedJustBeforeTheMoveIsStillWritten) {
  machine.files().put_file(k_target, "old");
  // ReplaceFileW finds no file to replace: the target went away after it was looked at.
  machine.faults().fail(platform::sim::k_files_replace_file, 1, platform::k_error_file_not_found);
  // File not found is the one replace error shown here that the writer recovers from, by moving
  // the temporary file into place. Access denied from the same call ends the write, as in the
  // fault cases.
  ASSERT_TRUE(write());
  EXPECT_EQ(machine.files().contents(k_target), "{\n  \"new\": 1\n}\n");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AtomicWrite, ExclusiveWriteKeepsAFileCreatedJustBefore) {
  const std::string path = std::string(k_folder) + "\\export.json";
  machine.files().put_file(path, "someone else's");
  // The temporary file is complete by the time the name proves taken, so the failure must remove
  // it as well as keep the other file.
  auto written = write_config_file_exclusive(machine.platform(), path, default_app_config());
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("could not atomically create " + path + ": "))
      << written.error();
  EXPECT_EQ(machine.files().contents(path), "someone else's");
  EXPECT_TRUE(temp_files().empty());

  const std::string fresh = std::string(k_folder) + "\\fresh.json";
  ASSERT_TRUE(write_config_file_exclusive(machine.platform(), fresh, default_app_config()));
  EXPECT_EQ(machine.files().contents(fresh), print_app_config_json(default_app_config()) + "\n");
}

TEST_F(AtomicWrite, ConfigFilesAreValidatedFirst) {
  AppConfig config = default_app_config();
  // An unsupported version, refused before the target is made; the same path is then written with
  // a valid config.
  config.version = 9;
  const std::string path = std::string(k_folder) + "\\config-v2.json";
  auto written = write_config_file(machine.platform(), path, config);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "refusing unsupported config version 9");
  EXPECT_FALSE(machine.files().contents(path));
  ASSERT_TRUE(write_config_file(machine.platform(), path, default_app_config()));
  EXPECT_EQ(machine.files().contents(path), print_app_config_json(default_app_config()) + "\n");
}

TEST_F(AtomicWrite, FolderCreationFailureNamesTheFolder) {
  // Every folder creation fails, not just the first, so a second attempt cannot hide the error.
  // The message names the target's whole folder.
  machine.faults().fail_from(platform::sim::k_files_create_directory, 1,
                             platform::k_error_access_denied);
  auto written = write();
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), std::string("could not create ") + k_folder + ": " +
                                 platform::win32_error_text(platform::k_error_access_denied));
}

}  // namespace
}  // namespace zavo::config
