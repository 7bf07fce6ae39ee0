/*
 * Reads the log back and shows it to the user. The log files are read oldest first into a bounded
 * queue, so the latest parsed records remain; when that read fails, the report falls back to this
 * process's own records and says so. From the chosen records come the latest error and a
 * newest-first list, both handed to the window as finished texts. Opening the log folder and
 * checking the newest record stand apart from that path.
 */
#include "diagnostics/report.h"

#include <algorithm>
#include <deque>

#include "base/text.h"
#include "diagnostics/startup.h"
#include "diagnostics/writer.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/processes.h"

namespace zavo::diagnostics {
namespace {

constexpr std::string_view k_separator = " \u00b7 ";
// Where a desktop without a Windows folder keeps its folder opener.
constexpr std::string_view k_desktop_openers[] = {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open",
                                                  "/bin/xdg-open"};

// Each break becomes its own blank, so "a\r\nb" turns into "a", two blanks and "b". This keeps a
// message from spilling over the line the list gives it.
std::string one_line(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\r', ' ');
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// Adds the records of one file's text to `kept`. Fails on bytes that are not UTF-8.
Status<> collect_records(std::string_view text, std::deque<Record>& kept) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its line feed; it is still taken whole, and the empty rest ends the
    // loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) return fail("stream did not contain valid UTF-8");
    auto record = parse_log_record(line);
    // Blank, damaged or half-written lines are passed over, so one bad line does not hide the
    // others. Only invalid UTF-8 stops the read.
    if (!record) continue;
    // Making room before adding keeps at most 200 records. `kept` is shared by all files, so
    // record 201 pushes out the oldest one, whichever file it came from.
    if (kept.size() >= k_read_back_limit) kept.pop_front();
    kept.push_back(std::move(*record));
  }
  return {};
}

// Prefers the text stored with the record, then a conversion in the current time zone, and at last
// the bare milliseconds, so there is always something to show.
std::string time_text(platform::Clock& clock, const Record& record) {
  if (!record.local_time.empty()) return record.local_time;
  if (auto local = format_local_time(clock, record.time)) return *local;
  return to_decimal(record.time);
}

std::string record_list(platform::Clock& clock, std::vector<Record> records) {
  if (records.empty()) return "No diagnostic records are available.";
  // Newest first. The stable sort leaves records of the same millisecond in the order they were
  // given.
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return a.time > b.time; });
  std::string out;
  // With 200 records, the 40 newest are shown; with 12, all of them.
  std::size_t shown = std::min(records.size(), k_display_limit);
  for (std::size_t i = 0; i < shown; ++i) {
    const Record& record = records[i];
    if (i > 0) out.append("\n\n");
    out.append("[").append(time_text(clock, record)).append("] ");
    out.append(serialize_log_level(record.level)).append(k_separator);
    out.append(record.module).append("/").append(record.stage);
    if (record.mapping_session_id != "-") {
      out.append(k_separator).append(record.mapping_session_id);
    }
    out.append("\n").append(one_line(record.message));
  }
  return out;
}

std::string latest_error(const std::vector<Record>& records) {
  const Record* latest = nullptr;
  for (const Record& record : records) {
    // `>=` lets the later of two errors with equal times win, which is the one logged last when
    // records come oldest first. The records need not be sorted by time.
    if (record.level == Level::Error && (latest == nullptr || record.time >= latest->time)) {
      latest = &record;
    }
  }
  if (latest == nullptr) return std::string();
  return latest->module + " / " + latest->stage + ": " + one_line(latest->message);
}

}  // namespace

Result<std::vector<Record>> read_log_file_records(platform::Platform& platform) {
  auto path = log_file_path(platform);
  if (!path) return fail(path.error());
  auto lock = acquire_diagnostics_lock(platform);
  // `lock` stays in scope until the function returns, so the path list and all three reads fall
  // under one hold.
  if (!lock) return fail(lock.error());

  platform::Files& files = *platform.files;
  // Oldest file first: the queue drops from its front, so any other order would throw away newer
  // records and keep older ones.
  const std::string paths[] = {rotated_log_path(files, *path, 2), rotated_log_path(files, *path, 1),
                               *path};
  std::deque<Record> kept;
  for (const std::string& file : paths) {
    auto text = files.read_file(file);
    if (!text) {
      // A missing file is normal, for example before the log has been rotated. Any other read
      // error fails the whole call.
      if (platform::is_not_found(text.error())) continue;
      return fail(platform::win32_error_text(text.error()));
    }
    if (auto collected = collect_records(*text, kept); !collected) return fail(collected.error());
  }
  return std::vector<Record>(kept.begin(), kept.end());
}

std::vector<Record> recent_log_records() {
  DiagnosticsWriter* writer = installed_diagnostics_writer();
  return writer == nullptr ? std::vector<Record>() : copy_recent_records(*writer);
}

void build_diagnostic_report(platform::Platform& platform, QuickAccessWindow& window) {
  std::optional<std::string> read_error;
  std::vector<Record> records;
  if (auto read = read_log_file_records(platform)) {
    records = std::move(*read);
  } else {
    read_error = read.error();
    records = recent_log_records();
  }

  // The summary must be made before the next line, which moves `records` away.
  window.set_diagnostics_summary(latest_error(records));
  window.set_diagnostics_text(record_list(*platform.clock, std::move(records)));
  auto path = log_file_path(platform);
  window.set_log_file_text(path ? *path : "Log path unavailable: " + path.error());
  // An empty text is set after a good read too, so a notice from an earlier report does not
  // linger.
  window.set_last_error_text(
      read_error ? "Couldn\u2019t read the log file; showing this process only: " + *read_error
                 : std::string());
}

Status<> open_log_folder(platform::Platform& platform) {
  auto path = log_file_path(platform);
  if (!path) return fail("Couldn\u2019t locate the log folder: " + path.error());
  platform::Files& files = *platform.files;
  auto folder = files.parent(*path);
  if (!folder || folder->empty()) return fail("The diagnostic log path has no parent folder");
  // The folder may not exist before anything has been logged, and the file manager needs one to
  // open.
  if (auto created = platform::create_directories(files, *folder); !created) {
    return fail("Couldn\u2019t create the log folder at " + *folder + ": " +
                platform::win32_error_text(created.error()));
  }

  // Always by full path: the tray may run elevated, and a program found by search could be a
  // planted one.
  std::string program;
  if (auto windows = platform.environment->windows_directory(); windows && !windows->empty()) {
    program = files.join(*windows, "explorer.exe");
  } else {
    // The first opener that exists is used; if none does, the user gets the system's
    // file-not-found text.
    for (std::string_view opener : k_desktop_openers) {
      if (files.exists(opener)) {
        program = std::string(opener);
        break;
      }
    }
    if (program.empty()) {
      return fail("Couldn\u2019t open the log folder: " +
                  platform::win32_error_text(platform::k_error_file_not_found));
    }
  }
  if (auto started = platform.processes->start_detached(program, {*folder}); !started) {
    return fail("Couldn\u2019t open the log folder: " +
                platform::win32_error_text(started.error()));
  }
  return {};
}

bool last_error_matches(std::string_view message) {
  if (installed_diagnostics_writer() == nullptr) return false;
  // One copy serves both tests below, so level and message belong to the same record even while
  // other threads log. An older matching error does not count once anything newer has been
  // recorded.
  std::vector<Record> ring = recent_log_records();
  if (ring.empty()) return false;
  return ring.back().level == Level::Error && ring.back().message == message;
}

}  // namespace zavo::diagnostics
