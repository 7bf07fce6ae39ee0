/*
 * Checks the rules for removing old log files and the start-up that applies them, on a simulated
 * machine. legacy_log_removal judges a name alone; clean_legacy_logs applies that verdict to a
 * folder, with the files' ages, and returns a count and the failures. prepare_diagnostics_writer
 * runs the clean-up and puts its outcome into the new writer's log as records. The fixture's files
 * take their age from the simulated clock, so the order of put() and advance() calls sets how old
 * each one is.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/text.h"
#include "diagnostics/sim_log.h"
#include "diagnostics/startup.h"
#include "platform/errors.h"
#include "support/error_of.h"

namespace zavo::diagnostics {
namespace {

using namespace testing;
using platform::sim::Machine;
using std::chrono::seconds;

TEST(LegacyLogRules, NamesAndTheirRemoval) {
  struct Case {
    const char* name;
    LegacyRemoval removal;
  };
  const auto now = LegacyRemoval::AtOnce;
  const auto old = LegacyRemoval::WhenThirtyDaysOld;
  const auto keep = LegacyRemoval::Keep;
  // Whole names such as error.log match in any letter case, while stamped names must match
  // exactly, ".log" included. The stamp is eight digits, a dash and six digits. After "setup-" it
  // must follow at once, so "setup-x" is kept, while "elevated-" and the other prefixes in the
  // table allow text in between.
  const Case cases[] = {
      {"error.log", now},
      {"ERROR.LOG", now},
      {"Latest.log", now},
      {"ZAVO-20250301-103000.log", now},
      {"zavo-20250301-103000.log", keep},  // the product word in other letter case
      {"ZAVO-20250301-103000.LOG", keep},
      {"ZAVO-20250301-103000-1.log", keep},
      {"ZAVO-2025030-103000.log", keep},
      {"Sunshine-Actions.LOG", old},
      {"setup-20250301-103000.log", old},
      {"setup-x20250301-103000.log", keep},
      {"elevated-anything-20250301-103000.log", old},
      {"elevated-20250301-103000.log", old},
      {"elevated-20250301-103000.LOG", keep},
      {"native-smoke-run2-20250301-103000.log", old},
      // An empty text between the prefix and the stamp counts, as for the "elevated-" files.
      {"native-smoke-20250301-103000.log", old},
      {"programfiles-sync-x-20250301-103000.log", old},
      {"ab-driver-verify-a-20250301-103000.log", old},
      {"ab-driver-verify-2025030-103000.log", keep},  // seven digits before the dash
      {"ab-driver-verify-20250301-10300a.log", keep},
      {"zavo.log", keep},
      {"zavo.log.1", keep},
      {"zavo.log.2", keep},
      {"notes.txt", keep},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(legacy_log_removal(c.name), c.removal) << c.name;
  }
}

class LegacyCleanup : public ::testing::Test {
 protected:
  // The scan time comes from the same clock that dates the files, so advance() ages them without
  // any real waiting.
  std::uint64_t now() { return machine.clock().system_time(); }
  bool present(const std::string& name) {
    return machine.files().contents(std::string(k_log_folder) + "\\" + name).has_value();
  }
  void put(const std::string& name) {
    machine.files().put_file(std::string(k_log_folder) + "\\" + name, "old");
  }

  Machine machine;
};

// Thirty days are 30 * 86,400 = 2,592,000 seconds. The first two files reach exactly that age,
// since the clock moves by 1 and then by 2,591,999 seconds, and are removed: the limit itself
// counts as old. The elevated file was written one second later and stays. ERROR.LOG goes at any
// age, which makes three removals.
TEST_F(LegacyCleanup, RemovesAtOnceOrAfterThirtyDays) {
  put("Sunshine-Actions.LOG");  // 30 days old at the scan
  put("setup-20250301-103000.log");
  machine.advance(seconds(1));
  put("elevated-x-20250301-103000.log");  // one second short
  put("ERROR.LOG");
  put("zavo.log");
  put("zavo-20250301-103000.log");
  // A folder whose name is on the list is passed over; it adds neither to the count nor to the
  // failures.
  machine.files().put_directory(std::string(k_log_folder) + "\\error.log");
  machine.advance(seconds(2'592'000 - 1));

  CleanupResult result = clean_legacy_logs(machine.platform(), k_log_folder, now());
  EXPECT_EQ(result.removed, 3u);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_FALSE(present("Sunshine-Actions.LOG"));
  EXPECT_FALSE(present("setup-20250301-103000.log"));
  EXPECT_FALSE(present("ERROR.LOG"));
  EXPECT_TRUE(present("elevated-x-20250301-103000.log"));
  EXPECT_TRUE(present("zavo.log"));
  EXPECT_TRUE(present("zavo-20250301-103000.log"));

  // A file written after the scan time is never old enough.
  CleanupResult earlier = clean_legacy_logs(machine.platform(), k_log_folder, now() - 1);
  EXPECT_EQ(earlier.removed, 0u);
}

TEST_F(LegacyCleanup, FailuresAreCollectedAndTheRestStillHandled) {
  for (int i = 0; i < 7; ++i) put("ZAVO-20250301-10300" + to_decimal(i) + ".log");
  // From here on each delete fails, not just the first, so one refused file must not end the loop
  // over the others.
  machine.faults().fail_from(platform::sim::k_files_delete_file, 1,
                             platform::k_error_access_denied);
  CleanupResult result = clean_legacy_logs(machine.platform(), k_log_folder, now());
  EXPECT_EQ(result.removed, 0u);
  // All seven failures are returned; the shortening to five happens in the start-up message.
  ASSERT_EQ(result.failures.size(), 7u);
  EXPECT_EQ(result.failures[0], std::string(k_log_folder) + "\\ZAVO-20250301-103000.log: " +
                                    platform::win32_error_text(platform::k_error_access_denied));

  // A file that is already gone is no failure.
  machine.faults().clear();
  // Only the first of the seven deletes reports a missing file. It counts neither as removed nor
  // as failed, which leaves six.
  machine.faults().fail(platform::sim::k_files_delete_file, 1, platform::k_error_file_not_found);
  result = clean_legacy_logs(machine.platform(), k_log_folder, now());
  EXPECT_EQ(result.removed, 6u);
  EXPECT_TRUE(result.failures.empty());

  // When the folder cannot be listed there is no file to name, so the single failure carries the
  // folder's own path.
  machine.faults().fail(platform::sim::k_files_list_directory, 1, platform::k_error_access_denied);
  result = clean_legacy_logs(machine.platform(), k_log_folder, now());
  EXPECT_EQ(result.failures, std::vector<std::string>{std::string(k_log_folder) + ": " +
                                                      platform::win32_error_text(5)});
}

TEST_F(LegacyCleanup, StartUpRecordsWhatTheCleanUpDid) {
  put("latest.log");
  for (int i = 0; i < 7; ++i) put("ZAVO-20250301-10300" + to_decimal(i) + ".log");
  // The first delete works and the later ones fail. The expected texts rely on latest.log being
  // handled first, which gives one removal and seven failures.
  machine.faults().fail_from(platform::sim::k_files_delete_file, 2,
                             platform::k_error_access_denied);

  auto writer = prepare_diagnostics_writer(machine.platform());
  ASSERT_TRUE(writer);
  EXPECT_EQ((*writer)->log_path, k_log);
  // The cap is 1.5 MiB: 1.5 * 1,048,576 = 1,572,864 bytes.
  EXPECT_EQ((*writer)->max_log_bytes, 1'572'864u);
  EXPECT_EQ((*writer)->recent_capacity, 200u);
  auto ring = copy_recent_records(**writer);
  ASSERT_EQ(ring.size(), 2u);
  EXPECT_EQ(ring[0].level, Level::Info);
  EXPECT_EQ(ring[0].module, "diagnostics");
  EXPECT_EQ(ring[0].stage, "retention");
  EXPECT_EQ(ring[0].mapping_session_id, "-");
  EXPECT_EQ(ring[0].message, "removed 1 obsolete or expired legacy log file(s)");
  EXPECT_EQ(ring[1].level, Level::Warn);
  std::string failure = ": " + platform::win32_error_text(platform::k_error_access_denied);
  // The message counts all seven failures but spells out the first five, joined by "; ", which
  // bounds its length when many files fail.
  std::string expected = "could not clean 7 legacy log file(s): ";
  for (int i = 0; i < 5; ++i) {
    if (i > 0) expected += "; ";
    expected +=
        std::string(k_log_folder) + "\\ZAVO-20250301-10300" + to_decimal(i) + ".log" + failure;
  }
  EXPECT_EQ(ring[1].message, expected);
  EXPECT_FALSE(ring[1].local_time.empty());
  // The file holds the same two lines in the same order as the ring, so both records went through
  // the normal write.
  EXPECT_EQ(machine.files().contents(k_log), line_of(ring[0]) + line_of(ring[1]));
}

TEST_F(LegacyCleanup, StartUpWithoutTheLockSkipsTheCleanUp) {
  put("latest.log");
  // The fault covers the first mutex creation, the one for the clean-up. Start-up still succeeds,
  // and the warning can be written because the next attempt to get the mutex works.
  machine.faults().fail(platform::sim::k_kernel_create_mutex, 1, platform::k_error_access_denied);
  auto writer = prepare_diagnostics_writer(machine.platform());
  ASSERT_TRUE(writer);
  EXPECT_TRUE(present("latest.log"));
  auto ring = copy_recent_records(**writer);
  ASSERT_EQ(ring.size(), 1u);
  // The failed lock is counted like one file, although none was touched. With nothing removed,
  // there is no Info record before this warning.
  EXPECT_EQ(ring[0].message,
            "could not clean 1 legacy log file(s): could not acquire the diagnostics lock: " +
                platform::win32_error_text(platform::k_error_access_denied));
  EXPECT_EQ(machine.files().contents(k_log), line_of(ring[0]));
}

TEST_F(LegacyCleanup, StartUpFailsWithoutAFolder) {
  machine.set_variable("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(error_of(prepare_diagnostics_writer(machine.platform())),
            "LOCALAPPDATA is unavailable; cannot locate the ZAVO log directory");
  // Setting the variable again gets the second attempt past the path lookup, so that it fails at
  // creating the folder instead.
  machine.set_variable("LOCALAPPDATA", "C:\\Users\\user\\AppData\\Local");
  machine.faults().fail(platform::sim::k_files_create_directory, 1,
                        platform::k_error_access_denied);
  EXPECT_EQ(error_of(prepare_diagnostics_writer(machine.platform())),
            platform::win32_error_text(platform::k_error_access_denied));
}

}  // namespace
}  // namespace zavo::diagnostics
