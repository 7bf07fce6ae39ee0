/*
 * Checks how a record travels through write_log_record: into the writer's ring of recent records
 * and, under a named mutex, as one line at the end of zavo.log, with a rotation first when the
 * line would not fit. Tests compare the file's text with line_of() and the ring with
 * copy_recent_records(). Many cases build a machine and writer of their own, so that faults and
 * half-moved files do not carry over. After a provoked failure a second write often follows, to
 * show that the lock was released and logging goes on.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "diagnostics/sim_log.h"
#include "diagnostics/writer.h"
#include "platform/errors.h"
#include "support/error_of.h"

namespace zavo::diagnostics {
namespace {

using namespace testing;
using platform::sim::Machine;

class LogWriter : public ::testing::Test {
 protected:
  LogWriter() { machine.files().put_directory(k_log_folder); }

  // Gives a missing file a text of its own, so that it cannot pass for an empty one.
  std::string contents(const char* path) {
    return machine.files().contents(path).value_or("<none>");
  }

  Machine machine;
  // Declared after machine because its initialiser uses the machine's platform; members are built
  // in the order of declaration.
  DiagnosticsWriter writer{machine.platform(), k_log};
};

TEST_F(LogWriter, PathsComeFromLocalAppData) {
  EXPECT_EQ(log_file_path(machine.platform()).value(), k_log);
  EXPECT_EQ(rotated_log_path(*machine.platform().files, k_log, 2), k_log_2);
  // The null pointer stands for an unset variable. An empty value must be refused in the same way.
  for (const char* value : std::initializer_list<const char*>{"", nullptr}) {
    machine.set_variable("LOCALAPPDATA", value ? std::optional<std::string>(value) : std::nullopt);
    EXPECT_EQ(error_of(log_file_path(machine.platform())),
              "LOCALAPPDATA is unavailable; cannot locate the ZAVO log directory");
  }
}

TEST_F(LogWriter, AppendsOneLinePerRecord) {
  Record first = make_record("one\ntwo");
  Record second = make_record("three", Level::Error);
  ASSERT_TRUE(write_log_record(writer, first));
  ASSERT_TRUE(write_log_record(writer, second));
  EXPECT_EQ(contents(k_log), line_of(first) + line_of(second));
  EXPECT_EQ(copy_recent_records(writer), (std::vector<Record>{first, second}));
}

TEST_F(LogWriter, RotatesOnlyWhenTheLineWouldPassTheCap) {
  struct Case {
    std::optional<std::size_t> existing;  // nothing: no zavo.log at all
    std::size_t line;
    bool rotates;
  };
  // The cap is 1,572,864 bytes. 1,572,664 + 200 reaches it exactly and still fits, while 201 makes
  // 1,572,865 and rotates. With an empty or missing file, a line as long as the whole cap goes in
  // without rotation.
  const Case cases[] = {
      {1'572'664, 200, false},  // reaches the cap exactly
      {1'572'664, 201, true},   // one byte over
      {0, 1'572'864, false},    // an empty file never rotates
      {std::nullopt, 1'572'864, false},
      {1, 1'572'864, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.existing.value_or(999) << " + " << c.line);
    Machine m;
    DiagnosticsWriter w{m.platform(), k_log};
    m.files().put_directory(k_log_folder);
    // A missing file counts as empty text here, so the comparison below works for both.
    std::string before = c.existing ? std::string(*c.existing, 'x') : std::string();
    if (c.existing) m.files().put_file(k_log, before);

    Record record = record_with_line_length(c.line);
    ASSERT_TRUE(write_log_record(w, record));
    if (c.rotates) {
      EXPECT_EQ(m.files().contents(k_log_1), before);
      EXPECT_EQ(m.files().contents(k_log), line_of(record));
    } else {
      EXPECT_FALSE(m.files().contents(k_log_1).has_value());
      EXPECT_EQ(m.files().contents(k_log), before + line_of(record));
    }
    EXPECT_LE(m.files().contents(k_log)->size(), k_max_log_bytes);
  }
}

TEST_F(LogWriter, RotationShiftsTheFilesAndDropsTheOldest) {
  // 190 bytes plus a line of 100 make 290, over the lowered cap of 200, so one write forces a
  // rotation. The three files have different contents, which shows where each one went.
  writer.max_log_bytes = 200;
  machine.files().put_file(k_log, std::string(190, 'c'));
  machine.files().put_file(k_log_1, "previous");
  machine.files().put_file(k_log_2, "oldest");
  Record record = record_with_line_length(100);
  ASSERT_TRUE(write_log_record(writer, record));
  EXPECT_EQ(contents(k_log), line_of(record));
  EXPECT_EQ(contents(k_log_1), std::string(190, 'c'));
  EXPECT_EQ(contents(k_log_2), "previous");

  // Only zavo.log present: it becomes zavo.log.1 and nothing else appears.
  Machine m;
  DiagnosticsWriter w{m.platform(), k_log, 200};
  m.files().put_file(k_log, std::string(190, 'c'));
  ASSERT_TRUE(write_log_record(w, record));
  EXPECT_EQ(m.files().contents(k_log_1), std::string(190, 'c'));
  EXPECT_FALSE(m.files().contents(k_log_2).has_value());
}

TEST_F(LogWriter, FailedRotationKeepsTheFilesAndTheRecordInTheRing) {
  struct Case {
    platform::sim::FaultOperation operation;
    std::uint64_t call;
  };
  // Delete of zavo.log.2; rename of zavo.log.1; rename of zavo.log (the second rename).
  const Case cases[] = {{platform::sim::k_files_delete_file, 1},
                        {platform::sim::k_files_move_file, 1},
                        {platform::sim::k_files_move_file, 2}};
  // Each case gets a new machine, because a rotation that stops half way leaves a different set of
  // files depending on the step that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.operation.name() << " #" << c.call);
    Machine m;
    DiagnosticsWriter w{m.platform(), k_log, 200};
    m.files().put_file(k_log, std::string(190, 'c'));
    m.files().put_file(k_log_1, "previous");
    m.files().put_file(k_log_2, "oldest");
    m.faults().fail(c.operation, c.call, platform::k_error_access_denied);

    Record record = record_with_line_length(100);
    auto written = write_log_record(w, record);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), platform::win32_error_text(platform::k_error_access_denied));
    EXPECT_EQ(copy_recent_records(w), std::vector<Record>{record});
    // The record's message is a run of 'a' and the old file is all 'c', so this shows that the new
    // line was not added. Reading through the optional also relies on zavo.log still being there.
    EXPECT_EQ(m.files().contents(k_log)->find("aaaa"), std::string::npos);
    // The mutex was released: the next record goes through.
    ASSERT_TRUE(write_log_record(w, make_record("next")));
  }
}

TEST_F(LogWriter, MessageThatDoesNotFitIsDroppedWhole) {
  // Two million characters exceed the cap even in an empty file. The write succeeds with the
  // message emptied, not cut short, and the other fields kept.
  Record record = make_record(std::string(2'000'000, 'm'));
  ASSERT_TRUE(write_log_record(writer, record));
  record.message.clear();
  EXPECT_EQ(contents(k_log), line_of(record));
  // The ring receives the emptied record, the same as the file, and not the long message.
  EXPECT_EQ(copy_recent_records(writer), std::vector<Record>{record});

  // The bare record must leave room for its line feed.
  std::size_t bare = line_of(make_record("")).size() - 1;
  Machine m;
  m.files().put_directory(k_log_folder);
  DiagnosticsWriter fits{m.platform(), k_log, bare + 1};
  ASSERT_TRUE(write_log_record(fits, make_record("too long for this file")));
  EXPECT_EQ(m.files().contents(k_log), line_of(make_record("")));

  DiagnosticsWriter too_small{m.platform(), k_log, bare};
  auto written = write_log_record(too_small, make_record("x"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "maximum log file size is too small for a diagnostic record");
  // Unlike after a file failure, a record that can never fit does not enter the ring either.
  EXPECT_TRUE(copy_recent_records(too_small).empty());
}

TEST_F(LogWriter, RingKeepsTheLatestTwoHundredInOrder) {
  // The ring holds 200, so the 201st record pushes out the first and "2" becomes the oldest.
  for (int i = 1; i <= 201; ++i) {
    ASSERT_TRUE(write_log_record(writer, make_record(to_decimal(i))));
  }
  auto ring = copy_recent_records(writer);
  ASSERT_EQ(ring.size(), 200u);
  EXPECT_EQ(ring.front().message, "2");
  EXPECT_EQ(ring.back().message, "201");
}

TEST_F(LogWriter, FileFailuresLeaveTheRecordInTheRingOnly) {
  struct Case {
    platform::sim::FaultOperation operation;
    // When set, the write takes this many bytes without an error; otherwise the operation fails
    // with access denied. Zero means no progress at all, which must end in an error and not in
    // endless retries.
    std::optional<std::size_t> short_write;
    std::string error;
  };
  const Case cases[] = {
      {platform::sim::k_files_open_append,
       {},
       platform::win32_error_text(platform::k_error_access_denied)},
      {platform::sim::k_files_write,
       {},
       platform::win32_error_text(platform::k_error_access_denied)},
      {platform::sim::k_files_write, 0, "failed to write whole buffer"},
      {platform::sim::k_kernel_create_mutex,
       {},
       platform::win32_error_text(platform::k_error_access_denied)},
      {platform::sim::k_kernel_mutex_wait,
       {},
       platform::win32_error_text(platform::k_error_access_denied)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation.name());
    Machine m;
    DiagnosticsWriter w{m.platform(), k_log};
    m.files().put_directory(k_log_folder);
    if (c.short_write) {
      m.faults().short_write(c.operation, 1, *c.short_write);
    } else {
      m.faults().fail(c.operation, 1, platform::k_error_access_denied);
    }
    Record record = make_record("lost");
    auto written = write_log_record(w, record);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.error);
    EXPECT_EQ(copy_recent_records(w), std::vector<Record>{record});
    // Accepts a missing file as well as an empty one, since a failure after opening for append may
    // leave an empty file behind.
    EXPECT_EQ(m.files().contents(k_log).value_or(""), "");
    // The file must be closed on the failing paths too; a handle left open would add up with each
    // lost record.
    EXPECT_EQ(m.files().open_file_count(), 0u);
    ASSERT_TRUE(write_log_record(w, make_record("next")));
  }
}

TEST_F(LogWriter, ShortWritesAreCompleted) {
  // The first write takes 7 bytes, so a second must continue from the eighth; starting over would
  // repeat the beginning of the line.
  machine.faults().short_write(platform::sim::k_files_write, 1, 7);
  Record record = make_record("written in two steps");
  ASSERT_TRUE(write_log_record(writer, record));
  EXPECT_EQ(contents(k_log), line_of(record));
}

// A record is written whole or not at all: a disk that fills half way through a line gets the
// part back, and when even that fails the next record starts on a line of its own.
TEST_F(LogWriter, AFailedAppendLeavesNoPartOfTheLine) {
  Record before = make_record("before");
  ASSERT_TRUE(write_log_record(writer, before));
  for (bool cut_fails : {false, true}) {
    SCOPED_TRACE(cut_fails);
    machine.files().put_file(k_log, line_of(before));
    // Ten bytes of the line reach the file before the second write fails, which leaves a torn part
    // to cut off.
    machine.faults().short_write(platform::sim::k_files_write, 1, 10);
    machine.faults().fail(platform::sim::k_files_write, 2, platform::k_error_disk_full);
    if (cut_fails)
      machine.faults().fail(platform::sim::k_files_truncate_file, 1,
                            platform::k_error_access_denied);
    ASSERT_FALSE(write_log_record(writer, make_record("torn")));
    Record after = make_record("after");
    ASSERT_TRUE(write_log_record(writer, after));
    const std::string log = contents(k_log);
    const std::string torn = line_of(make_record("torn")).substr(0, 10);
    // If the cut worked, the log looks as though the torn record had never been tried. If not, its
    // ten bytes stay, closed off by a line feed, so they spoil one line and not the record that
    // follows.
    EXPECT_EQ(log, cut_fails ? line_of(before) + torn + "\n" + line_of(after)
                             : line_of(before) + line_of(after));
  }
}

// Linux texts are bytes: what is not UTF-8 is written as U+FFFD so the record reads back.
TEST_F(LogWriter, TextThatIsNotUtf8IsWrittenReadably) {
  // FF and FE are each replaced on their own, giving two U+FFFD. In the module, C3 opens a
  // two-byte character whose second byte is missing, which gives one.
  Record record = make_record("path /tmp/\xff\xfe.json");
  record.module = "m\xc3";
  ASSERT_TRUE(write_log_record(writer, record));
  std::string line = contents(k_log);
  ASSERT_FALSE(line.empty());
  line.pop_back();
  auto read = parse_log_record(line);
  ASSERT_TRUE(read) << line;
  EXPECT_EQ(read->message, "path /tmp/\uFFFD\uFFFD.json");
  EXPECT_EQ(read->module, "m\uFFFD");
  // The ring holds the replaced text, not the original bytes, so records from memory and from the
  // file compare equal.
  EXPECT_EQ(copy_recent_records(writer).back(), *read);
}

TEST_F(LogWriter, OnlyErrorsAreFlushed) {
  ASSERT_TRUE(write_log_record(writer, make_record("info")));
  ASSERT_TRUE(write_log_record(writer, make_record("warn", Level::Warn)));
  // The count covers the machine's whole life, so zero here means that neither the Info nor the
  // Warn record caused a flush.
  EXPECT_EQ(machine.faults().calls(platform::sim::k_files_flush), 0u);
  ASSERT_TRUE(write_log_record(writer, make_record("error", Level::Error)));
  EXPECT_EQ(machine.faults().calls(platform::sim::k_files_flush), 1u);
}

TEST_F(LogWriter, AbandonedMutexIsTakenOver) {
  // A second simulated process takes the mutex by its shared name and dies holding it. The next
  // wait then reports the mutex as abandoned but still grants it; treating that as an error would
  // let one crash stop the logging.
  auto& other = machine.start_process();
  auto mutex = other.platform().kernel->create_mutex(k_diagnostics_mutex_name).value();
  ASSERT_EQ(mutex.object->wait(platform::k_wait_forever), platform::WaitResult::Signaled);
  other.kill();
  ASSERT_TRUE(write_log_record(writer, make_record("after the crash")));
  EXPECT_EQ(contents(k_log), line_of(make_record("after the crash")));
}

TEST_F(LogWriter, ThreadsNeverInterleaveAndTheFileFollowsTheRing) {
  constexpr int k_threads = 4;
  constexpr int k_each = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < k_threads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < k_each; ++i) {
        (void)write_log_record(writer, make_record(to_decimal(t) + ":" + to_decimal(i)));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<std::string> lines = lines_of(contents(k_log));
  // 4 * 150 = 600 short lines stay far below the cap, so all of them are still in zavo.log.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(k_threads * k_each));
  // Holds the number expected next from each thread. Lines of different threads may alternate
  // freely, but each thread's own must appear in the order it wrote them.
  std::vector<int> next(k_threads, 0);
  std::vector<Record> from_file;
  for (const std::string& line : lines) {
    auto record = parse_log_record(line);
    ASSERT_TRUE(record) << line;
    // Takes a single digit, which works while there are at most ten threads.
    int t = record->message[0] - '0';
    EXPECT_EQ(record->message, to_decimal(t) + ":" + to_decimal(next[t]++));
    from_file.push_back(*record);
  }
  // The file's last 200 records must equal the ring, order included. This fails if two threads
  // could enter the ring in one order and the file in the other.
  std::vector<Record> tail(from_file.end() - 200, from_file.end());
  EXPECT_EQ(copy_recent_records(writer), tail);
}

}  // namespace
}  // namespace zavo::diagnostics
