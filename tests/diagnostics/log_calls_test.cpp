// The process-wide side of logging: before and after the writer is installed. Installing is
// once per process, so every case here expects a fresh process, as ctest runs them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/text.h"
#include "base/version.h"
#include "diagnostics/log.h"
#include "diagnostics/report.h"
#include "diagnostics/sim_log.h"
#include "diagnostics/startup.h"
#include "platform/errors.h"
#include "support/error_of.h"

namespace zavo::diagnostics {
namespace {

using namespace testing;
using platform::sim::Machine;

// The writer keeps its platform for the rest of the process.
Machine& lasting_machine() {
  // Allocated once and never deleted, so the platform handed to the writer stays valid even while
  // other statics are destroyed at exit. The initialisation of a local static is thread-safe, and
  // every call in a process gets the same machine.
  static Machine* machine = new Machine;
  return *machine;
}

// Reads the log back through the real parser. A file that does not exist counts as no records,
// while a line that does not parse makes value() throw, which fails the test instead of skipping
// the line.
std::vector<Record> file_records(Machine& machine) {
  std::vector<Record> records;
  for (const std::string& line : lines_of(machine.files().contents(k_log).value_or(""))) {
    records.push_back(parse_log_record(line).value());
  }
  return records;
}

// Without a writer, the Info and Warn calls leave no trace and each Error becomes one line. An
// absent session prints as "-", and MappingSessionId{4242, 7} as 4242-7. The fmt form joins its
// parts without separators: "code ", 5, " ok=", true gives "code 5 ok=true".
TEST(LogCallsBeforeInit, OnlyErrorsReachStandardError) {
  ::testing::internal::CaptureStderr();
  log_event(Level::Info, "cli", "startup", std::nullopt, "hello");
  log_event(Level::Warn, "cli", "startup", std::nullopt, "careful");
  log_event(Level::Error, "cli", "command", std::nullopt, "boom");
  log_event_string(Level::Error, "cli", "command", MappingSessionId{4242, 7}, "bang");
  log_event_fmt(Level::Error, "cli", "command", std::nullopt, "code ", 5, " ok=", true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ZAVO error [cli:command session=-]: boom\n"
            "ZAVO error [cli:command session=4242-7]: bang\n"
            "ZAVO error [cli:command session=-]: code 5 ok=true\n");
  // Errors printed this way are not remembered: the ring stays empty, so there is no last error to
  // match either.
  EXPECT_TRUE(recent_log_records().empty());
  EXPECT_FALSE(last_error_matches("boom"));
}

TEST(LogCallsBeforeInit, SessionIdsCountFromOne) {
  EXPECT_EQ(to_string(MappingSessionId{4242, 7}), "4242-7");
  // The sequence belongs to the process, not to the caller, so the exact values 1 and 2 hold only
  // if nothing in this process has asked for an id before.
  MappingSessionId first = new_mapping_session_id(4242);
  MappingSessionId second = new_mapping_session_id(4242);
  EXPECT_EQ(first.sequence, 1u);
  EXPECT_EQ(second.sequence, 2u);
  EXPECT_EQ(first.process_id, 4242u);
  EXPECT_EQ(second.process_id, 4242u);
}

TEST(DiagnosticsInit, FailureLeavesLoggingOnStandardErrorAndCanBeRetried) {
  Machine& machine = lasting_machine();
  // Setting nullopt takes the variable away, which makes the log folder impossible to locate.
  machine.set_variable("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(error_of(init_diagnostics(machine.platform())),
            "LOCALAPPDATA is unavailable; cannot locate the ZAVO log directory");
  ::testing::internal::CaptureStderr();
  log_event(Level::Error, "cli", "command", std::nullopt, "boom");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ZAVO error [cli:command session=-]: boom\n");
  // The failed attempt must leave no writer behind. Otherwise the call below would count as a
  // repeat and would not start the log.
  EXPECT_EQ(installed_diagnostics_writer(), nullptr);

  machine.set_variable("LOCALAPPDATA", "C:\\Users\\user\\AppData\\Local");
  EXPECT_EQ(init_diagnostics(machine.platform()).value(), k_log);
  EXPECT_NE(installed_diagnostics_writer(), nullptr);
}

TEST(DiagnosticsInit, InstallsOnceAndStartsTheLog) {
  Machine& machine = lasting_machine();
  // One old log file is planted, so the clean-up has exactly one to count in its message.
  machine.files().put_file(std::string(k_log_folder) + "\\latest.log", "old");
  ASSERT_EQ(init_diagnostics(machine.platform()).value(), k_log);

  std::vector<Record> records = file_records(machine);
  // The clean-up record comes before the build record, so the writer is already taking records
  // when the clean-up reports.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "removed 1 obsolete or expired legacy log file(s)");
  EXPECT_EQ(records[1].level, Level::Info);
  EXPECT_EQ(records[1].module, "process");
  EXPECT_EQ(records[1].stage, "build");
  EXPECT_EQ(records[1].mapping_session_id, "-");
  EXPECT_EQ(records[1].message, "pid=1000 version=" + std::string(k_product_version) +
                                    " build=" + std::string(k_build_number) +
                                    " executable=C:\\Program Files\\ZAVO\\zavo.exe");
  EXPECT_EQ(records[1].local_time, "2026-01-05 09:00:00.000");
  // The ring holds the same records as the file, in the same order.
  EXPECT_EQ(recent_log_records(), records);

  // A second call changes nothing: no clean-up, no second start record.
  machine.files().put_file(std::string(k_log_folder) + "\\latest.log", "old");
  // A repeated call still succeeds and returns the path, so callers need not know whether they are
  // the first.
  ASSERT_EQ(init_diagnostics(machine.platform()).value(), k_log);
  EXPECT_EQ(file_records(machine).size(), 2u);
  // The planted file surviving is the proof that the clean-up did not run again.
  EXPECT_TRUE(machine.files().exists(std::string(k_log_folder) + "\\latest.log"));
}

// Something at the log path that is not a file is one start-up warning; the process goes on
// logging into its ring, with no file work and nothing more on standard error.
TEST(DiagnosticsInit, ALogPathThatIsNoFileKeepsRecordsInMemory) {
  Machine& machine = lasting_machine();
  // A folder at the log path makes the file unusable, though the log's own folder can still be
  // located.
  machine.files().put_directory(k_log);
  EXPECT_EQ(error_of(init_diagnostics(machine.platform())),
            std::string(k_log) + " is not a regular file; log records are kept in memory only");
  // Unlike the missing variable, this error still leaves a writer installed. The next call
  // therefore reports success with the path and does not repeat the warning.
  ASSERT_NE(installed_diagnostics_writer(), nullptr);
  EXPECT_EQ(init_diagnostics(machine.platform()).value(), k_log);

  ::testing::internal::CaptureStderr();
  log_event(Level::Error, "cli", "command", std::nullopt, "boom");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  std::vector<Record> recent = recent_log_records();
  // Two records: the start record made during the failed call, and the error just logged.
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].stage, "build");
  EXPECT_EQ(recent[1].message, "boom");
  EXPECT_TRUE(last_error_matches("boom"));
}

TEST(DiagnosticsInit, RacingCallsInstallOneWriter) {
  Machine& machine = lasting_machine();
  std::vector<std::thread> threads;
  // Sized before any thread starts, so each thread writes its own element and the vector never
  // moves. That needs no lock, and the joins below come before the first read.
  std::vector<std::string> paths(8);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The index is captured by value because the loop changes it while threads run. A failure is
    // stored as text and shows up in the comparison after the joins.
    threads.emplace_back(
        [&, i] { paths[i] = init_diagnostics(machine.platform()).value_or("failed"); });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& path : paths) EXPECT_EQ(path, k_log);
  std::size_t start_records = 0;
  // The comparison adds 1 for each start record. Two installed writers, or one that started the
  // log twice, would give more than 1.
  for (const Record& record : file_records(machine)) start_records += record.stage == "build";
  EXPECT_EQ(start_records, 1u);
}

TEST(LogCallsAfterInit, RecordsGoToTheFileAndNothingToStandardError) {
  Machine& machine = lasting_machine();
  ASSERT_TRUE(init_diagnostics(machine.platform()));
  // Drops whatever start-up printed, so the exact comparisons with the simulated standard error
  // below cover these calls alone.
  machine.main_process().environment().clear_output();

  ::testing::internal::CaptureStderr();
  MappingSessionId session = new_mapping_session_id(machine.platform().environment->process_id());
  EXPECT_EQ(session.process_id, 1000u);
  log_event(Level::Debug, "mapping", "plan", session, "line\n\"quoted\"");
  log_event_fmt(Level::Error, "cli", "command", std::nullopt, "failed after ", 3, " tries");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(machine.main_process().environment().standard_error(), "");

  std::vector<Record> records = file_records(machine);
  ASSERT_GE(records.size(), 2u);
  // Counted from the end, because the start record precedes the two logged here: the debug record
  // is the last but one.
  const Record& debug = records[records.size() - 2];
  EXPECT_EQ(debug.level, Level::Debug);
  EXPECT_EQ(debug.mapping_session_id, "1000-" + to_decimal(session.sequence));
  // The line break and the quotes survive the trip through the file; an unescaped line break would
  // have split the record in two.
  EXPECT_EQ(debug.message, "line\n\"quoted\"");
  EXPECT_EQ(debug.time, 1'767'603'600'000u);  // the sim's wall clock
  EXPECT_EQ(records.back().message, "failed after 3 tries");
  // Three records have been written by now (start, debug, error) with a single flush, so flushing
  // is not done for every record.
  EXPECT_EQ(machine.faults().calls(platform::sim::k_files_flush), 1u);

  EXPECT_TRUE(last_error_matches("failed after 3 tries"));
  // The whole message has to match; a leading part is not enough.
  EXPECT_FALSE(last_error_matches("failed after 3"));
  log_event(Level::Info, "cli", "command", std::nullopt, "failed after 3 tries");
  // The newest record decides, and it has to be an error: an Info record with the same text ends
  // the match.
  EXPECT_FALSE(last_error_matches("failed after 3 tries"));

  // A failed write is reported through the process's standard error and costs only the record.
  machine.faults().fail(platform::sim::k_files_open_append, 1, platform::k_error_access_denied);
  log_event(Level::Warn, "cli", "command", std::nullopt, "lost");
  EXPECT_EQ(machine.main_process().environment().standard_error(),
            "ZAVO diagnostics write failed: " +
                platform::win32_error_text(platform::k_error_access_denied) + "\n");
  // The ring takes the record although the file write failed, so the two differ from here on: the
  // file still ends with the earlier error.
  EXPECT_EQ(recent_log_records().back().message, "lost");
  EXPECT_EQ(file_records(machine).back().message, "failed after 3 tries");
}

TEST(LogCallsAfterInit, ClockBeforeNineteenSeventyGivesTimeZero) {
  Machine& machine = lasting_machine();
  ASSERT_TRUE(init_diagnostics(machine.platform()));
  // Set after the writer is installed, so this record alone gets the early time. Record times are
  // unsigned, so an instant before 1970 has to become 0; a plain subtraction would wrap round to a
  // huge value.
  machine.clock().set_system_time(0);
  log_event(Level::Info, "cli", "startup", std::nullopt, "early");
  Record record = recent_log_records().back();
  EXPECT_EQ(record.time, 0u);
  EXPECT_EQ(record.local_time, "1970-01-01 00:00:00.000");
}

}  // namespace
}  // namespace zavo::diagnostics
