/*
 * Checks reading the log files back, the diagnostics page built from them, and opening the log
 * folder, on a simulated machine. The fixture's tests put log files on the machine, then call
 * read_log_file_records directly or go through report(), which hands back the texts the page
 * received. The machine keeps its files, variables and faults between calls within a test, so
 * later steps build on earlier ones. Expected errors are whole texts, since these are what the
 * page shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "diagnostics/report.h"
#include "diagnostics/sim_log.h"
#include "platform/errors.h"
#include "support/error_of.h"

namespace zavo::diagnostics {
namespace {

using namespace testing;
using platform::sim::Machine;

// Stands in for the page's window and keeps what the report sends it. The four setters go through
// set(), so a field holds the latest text for it, while order gains one entry per call and would
// reveal a repeated or missing one.
struct PageTexts final : QuickAccessWindow {
  void set_diagnostics_summary(std::string text) override { set("summary", summary, text); }
  void set_diagnostics_text(std::string text) override { set("text", list, text); }
  void set_log_file_text(std::string text) override { set("log", log_file, text); }
  void set_last_error_text(std::string text) override { set("notice", notice, text); }
  void set(const char* which, std::string& field, std::string& text) {
    order.push_back(which);
    field = std::move(text);
  }
  std::string summary, list, log_file, notice;
  std::vector<std::string> order;
};

std::string lines(const std::vector<Record>& records) {
  std::string text;
  for (const Record& record : records) text += line_of(record);
  return text;
}

// Makes messages first to first + count - 1, so numbered(200, 50) runs from "50" to "249". The
// time rises with the number, which makes a later message the newer record too.
std::vector<Record> numbered(int count, int first = 0) {
  std::vector<Record> records;
  for (int i = first; i < first + count; ++i) {
    records.push_back(make_record(to_decimal(i), Level::Info, 1000 + i));
  }
  return records;
}

class LogReadBack : public ::testing::Test {
 protected:
  // Starts from an empty PageTexts on each call, so nothing from an earlier page can satisfy a
  // check.
  PageTexts report() {
    PageTexts page;
    build_diagnostic_report(machine.platform(), page);
    return page;
  }
  Machine machine;
};

TEST_F(LogReadBack, NoFilesGiveAnEmptyPage) {
  EXPECT_TRUE(read_log_file_records(machine.platform()).value().empty());
  PageTexts page = report();
  EXPECT_EQ(page.summary, "");
  EXPECT_EQ(page.list, "No diagnostic records are available.");
  EXPECT_EQ(page.log_file, k_log);
  EXPECT_EQ(page.notice, "");
  // Each setter is called once and in this order; the empty notice is sent too.
  EXPECT_EQ(page.order, (std::vector<std::string>{"summary", "text", "log", "notice"}));
}

TEST_F(LogReadBack, KeepsTheLatestTwoHundredAcrossTheFiles) {
  // The file holds 0 to 249, so the latest 200 begin at 50.
  machine.files().put_file(k_log, lines(numbered(250)));
  auto records = read_log_file_records(machine.platform()).value();
  EXPECT_EQ(records, numbered(200, 50));

  // The files are joined from zavo.log.2 through zavo.log.1 to zavo.log, 260 records in all. The
  // latest 200 are 50 to 149 from the middle file and 150 to 249 from the newest. Records 1000 to
  // 1009 carry the highest times but sit in the oldest file, so a choice by time instead of by
  // place would wrongly keep them.
  machine.files().put_file(k_log_2, lines(numbered(10, 1000)));
  machine.files().put_file(k_log_1, lines(numbered(150)));
  machine.files().put_file(k_log, lines(numbered(100, 150)));
  records = read_log_file_records(machine.platform()).value();
  EXPECT_EQ(records, numbered(200, 50));
}

TEST_F(LogReadBack, SkipsLinesThatAreNoRecords) {
  auto three = numbered(3);
  // Mixes a line that is no record, an empty line, a line ended by CR LF and a last line without
  // an end; the three records must still come back in order.
  std::string text = line_of(three[0]) + "not json\n\n" + serialize_log_record(three[1]).value() +
                     "\r\n" + serialize_log_record(three[2]).value();  // no final line feed
  machine.files().put_file(k_log, text);
  EXPECT_EQ(read_log_file_records(machine.platform()).value(), three);
}

TEST_F(LogReadBack, UnreadableFilesFailTheWholeReadAndThePageSaysSo) {
  machine.files().put_file(k_log, lines(numbered(3)));
  // The bytes FF and FE cannot occur in UTF-8. One such line makes the read fail as a whole, and
  // the readable records before it and in zavo.log are not returned.
  machine.files().put_file(k_log_1, line_of(make_record("fine")) + "\xff\xfe\n");
  EXPECT_EQ(error_of(read_log_file_records(machine.platform())),
            "stream did not contain valid UTF-8");
  PageTexts page = report();
  EXPECT_EQ(page.list, "No diagnostic records are available.");  // no writer in this process
  EXPECT_EQ(page.notice,
            "Couldn\u2019t read the log file; showing this process only: stream did not contain "
            "valid UTF-8");

  // Empties the file with the bad bytes so that the next error can come from the fault alone. The
  // fault hits the second file read after this point, so a first file read successfully does not
  // rescue the result.
  machine.files().put_file(k_log_1, "");
  machine.faults().fail(platform::sim::k_files_read_file, 2, platform::k_error_sharing_violation);
  EXPECT_EQ(error_of(read_log_file_records(machine.platform())),
            platform::win32_error_text(platform::k_error_sharing_violation));

  // Reading waits for the mutex as well, and a failed wait is reported with its own error text.
  // The fault covers one wait, which lets the read at the end succeed.
  machine.faults().fail(platform::sim::k_kernel_mutex_wait, 1, platform::k_error_access_denied);
  EXPECT_EQ(error_of(read_log_file_records(machine.platform())),
            platform::win32_error_text(platform::k_error_access_denied));
  EXPECT_TRUE(read_log_file_records(machine.platform()));  // the lock was not left held
}

TEST_F(LogReadBack, PageListsNewestFirstWithTheLatestError) {
  // Two errors share the time 3000, and the record with a local text has the time 2000. Sorting
  // goes by the number, not by the shown date, giving 3000, 3000, 2000, 1000; a sort by the texts
  // would put the 2025 entry first.
  std::vector<Record> records = {
      Record{2000, "2025-03-01 10:30:00.456", Level::Info, "cli", "startup", "-", "started"},
      Record{3000, "", Level::Error, "controller", "start", "4242-7", "first\r\nfailure"},
      Record{3000, "", Level::Error, "controller", "stop", "-", "a\r\nb"},
      Record{1000, "", Level::Warn, "display", "read", "-", "old"},
  };
  machine.files().put_file(k_log, lines(records));
  PageTexts page = report();
  // Of the two errors at 3000 the summary takes the one later in the file, while the list below
  // keeps the two in file order. CR and LF become one space each, hence the two spaces between a
  // and b.
  EXPECT_EQ(page.summary, "controller / stop: a  b");
  // The times without a local text are formatted here, in the machine's zone (UTC).
  EXPECT_EQ(page.list,
            "[1970-01-01 00:00:03.000] ERROR \u00b7 controller/start \u00b7 4242-7\n"
            "first  failure\n\n"
            "[1970-01-01 00:00:03.000] ERROR \u00b7 controller/stop\n"
            "a  b\n\n"
            "[2025-03-01 10:30:00.456] INFO \u00b7 cli/startup\n"
            "started\n\n"
            "[1970-01-01 00:00:01.000] WARN \u00b7 display/read\n"
            "old");
  EXPECT_EQ(page.notice, "");

  // When the time cannot be converted either, the number stands.
  machine.clock().set_conversion_limit(0);
  EXPECT_NE(report().list.find("[3000] ERROR"), std::string::npos);
}

TEST_F(LogReadBack, PageShowsTheFortyNewest) {
  // Messages 0 to 44 are written, so the page must show 44 down to 5.
  machine.files().put_file(k_log, lines(numbered(45)));
  std::string list = report().list;
  // The first line feed ends the first heading. Finding "\n44" at that same place proves that 44
  // is the first message.
  EXPECT_EQ(list.find("\n44"), list.find('\n'));
  EXPECT_NE(list.find("\n5"), std::string::npos);
  // The closing line feed is needed here: "\n4" alone would also match the messages 40 to 44.
  EXPECT_EQ(list.find("\n4\n"), std::string::npos);
  std::size_t entries = 0;
  // Each heading holds "] INFO" once and the messages are plain numbers, so counting the matches
  // counts the entries.
  for (std::size_t at = list.find("] INFO"); at != std::string::npos;
       at = list.find("] INFO", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, 40u);
}

TEST_F(LogReadBack, PageWithoutALogPath) {
  // Without the variable there is no path to show and none to read, so the same error appears in
  // two places, each with its own lead-in.
  machine.set_variable("LOCALAPPDATA", std::nullopt);
  PageTexts page = report();
  const std::string error = "LOCALAPPDATA is unavailable; cannot locate the ZAVO log directory";
  EXPECT_EQ(page.log_file, "Log path unavailable: " + error);
  EXPECT_EQ(page.notice, "Couldn\u2019t read the log file; showing this process only: " + error);
}

TEST(OpenLogFolder, StartsExplorerByFullPathWithTheFolder) {
  Machine machine;
  // The program must be scripted to be startable; without this the start fails with "file not
  // found", as the next test shows.
  machine.programs().script("C:\\Windows\\explorer.exe", platform::sim::ScriptedRun{});
  ASSERT_TRUE(open_log_folder(machine.platform()));
  auto requests = machine.programs().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].detached);
  EXPECT_EQ(requests[0].request.program, "C:\\Windows\\explorer.exe");
  EXPECT_EQ(requests[0].request.arguments, std::vector<std::string>{k_log_folder});
  // The test never made the folder, so its presence shows that open_log_folder creates it.
  EXPECT_TRUE(machine.files().exists(k_log_folder));
}

// The failures are set up from the last step back to the first: starting the program, creating the
// folder, finding its path. Each new failure comes before the earlier one, so the machine need not
// be reset between them.
TEST(OpenLogFolder, FailureTexts) {
  Machine machine;
  EXPECT_EQ(error_of(open_log_folder(machine.platform())),  // no such program
            "Couldn\u2019t open the log folder: " +
                platform::win32_error_text(platform::k_error_file_not_found));

  machine.faults().fail(platform::sim::k_files_create_directory, 1,
                        platform::k_error_access_denied);
  EXPECT_EQ(error_of(open_log_folder(machine.platform())),
            std::string("Couldn\u2019t create the log folder at ") + k_log_folder + ": " +
                platform::win32_error_text(platform::k_error_access_denied));

  machine.set_variable("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(error_of(open_log_folder(machine.platform())),
            "Couldn\u2019t locate the log folder: LOCALAPPDATA is unavailable; cannot locate the "
            "ZAVO log directory");
}

}  // namespace
}  // namespace zavo::diagnostics
