/*
 * Puts each record in two places: a ring in this process and a log file shared with other
 * processes. The line is built first, then the ring's lock is held while the ring is updated and
 * the file is appended to, with the named mutex taken inside it. An append measures the file,
 * rotates if needed and tries to undo a partial write. When the undo fails, a flag on the writer
 * tells the next append to begin on a new line.
 */
#include "diagnostics/writer.h"

#include <utility>

#include "base/saturating.h"
#include "base/text.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/kernel_objects.h"

namespace zavo::diagnostics {
namespace {

// Lets other processes read, write, rename or delete the file while this handle is open; rotation
// by another process depends on the last two.
constexpr std::uint32_t k_share_all =
    platform::k_share_read | platform::k_share_write | platform::k_share_delete;
constexpr std::uint32_t k_wait_timeout_code = 258;  // WAIT_TIMEOUT

std::string file_error(platform::Win32Error code) {
  return platform::win32_error_text(code);
}

// The line for a record: its JSON form and a line feed, or without the message when the whole
// line would not fit in a file. `record` is changed to what is written.
Result<std::string> build_line(Record& record, std::uint64_t max_log_bytes) {
  auto serialized = serialize_log_record(record);
  if (!serialized) return fail(serialized.error());
  std::string line = std::move(*serialized);
  line.push_back('\n');
  // The line feed counts: with a cap of 100 bytes, 99 bytes of JSON fit and 100 do not.
  if (line.size() <= max_log_bytes) return line;

  // The caller's record loses its message too, so the ring later holds what the file holds.
  record.message.clear();
  serialized = serialize_log_record(record);
  if (!serialized) return fail(serialized.error());
  // Equality fails as well, because the line feed still needs one byte.
  if (serialized->size() >= max_log_bytes) {
    return fail("maximum log file size is too small for a diagnostic record");
  }
  serialized->push_back('\n');
  return std::move(*serialized);
}

// Appends the line whole or not at all: a write that fails half way (a full disk) is cut off
// again, so the next record does not end up glued to a torn one.
Status<> append_line(DiagnosticsWriter& writer, const std::string& line, bool flush) {
  platform::Files& files = *writer.platform.files;
  std::uint64_t size = 0;
  {
    // This handle serves just to measure. It is closed before a rotation renames the file, and the
    // path is opened anew afterwards because it may then name a different file.
    auto file = files.open_append(writer.log_path, k_share_all);
    if (!file) return fail(file_error(file.error()));
    size = (*file)->size();
    (void)(*file)->close();
  }
  // An empty file is not rotated, as build_line has already held the line to the cap. At a cap of
  // 1,572,864 and a size of 1,572,800, a 64-byte line still fits and a 65-byte line rotates. The
  // saturating sum cannot wrap to a small value and hide an overrun.
  if (size != 0 && saturating_add(size, line.size()) > writer.max_log_bytes) {
    if (auto rotated = rotate_log_files(writer); !rotated) return rotated;
  }

  auto file = files.open_append(writer.log_path, k_share_all);
  if (!file) return fail(file_error(file.error()));
  // The length to cut back to. It holds as long as the mutex keeps other writers out.
  const std::uint64_t before = (*file)->size();
  // When an earlier cut failed, the file may end inside a torn line: start on a fresh one.
  const std::string fresh_line = writer.torn_line ? "\n" + line : std::string();
  // A view into one of two strings that both outlive the loop; a temporary here would leave it
  // dangling.
  std::string_view rest = writer.torn_line ? std::string_view(fresh_line) : std::string_view(line);
  auto take_back = [&](std::string error) -> Status<> {
    (void)(*file)->close();
    if ((*file)->size() != before && !files.truncate_file(writer.log_path, before)) {
      writer.torn_line = true;
    }
    return fail(std::move(error));
  };
  // One write may take just part of the data, so the loop goes on with the remainder.
  while (!rest.empty()) {
    auto written = (*file)->write(rest);
    if (!written) return take_back(file_error(written.error()));
    // A write without progress would otherwise repeat forever.
    if (*written == 0) return take_back("failed to write whole buffer");
    // The clamp matters because removing more than the view holds is undefined.
    rest.remove_prefix(std::min(*written, rest.size()));
  }
  // Cleared before the flush: the line is whole in the file by now, and a failed flush or close
  // reports an error without cutting it off.
  writer.torn_line = false;
  if (flush) {
    if (auto flushed = (*file)->flush(); !flushed) return fail(file_error(flushed.error()));
  }
  if (auto closed = (*file)->close(); !closed) return fail(file_error(closed.error()));
  return {};
}

}  // namespace

Result<std::string> log_file_path(platform::Platform& platform) {
  auto base = platform.environment->variable("LOCALAPPDATA");
  // An empty value is refused like a missing one, since joining onto it would not give a path
  // under the user's data folder.
  if (!base || base->empty()) {
    return fail("LOCALAPPDATA is unavailable; cannot locate the ZAVO log directory");
  }
  platform::Files& files = *platform.files;
  return files.join(files.join(files.join(*base, "ZAVO"), "logs"), "zavo.log");
}

std::string rotated_log_path(platform::Files& files, std::string_view log_path, int n) {
  std::string name = files.file_name(log_path);
  // Falls back to the usual name when the path has no file part. "logs\zavo.log" with n = 1 gives
  // "zavo.log.1" in the same folder.
  if (name.empty()) name = "zavo.log";
  name.append(".").append(to_decimal(static_cast<std::int64_t>(n)));
  auto folder = files.parent(log_path);
  return folder && !folder->empty() ? files.join(*folder, name) : name;
}

Result<platform::NamedMutexGuard> acquire_diagnostics_lock(platform::Platform& platform) {
  // A platform without named objects cannot serialise the programs' writes.
  if (platform.kernel == nullptr)
    return fail(platform::win32_error_text(platform::k_error_not_supported));
  auto created = platform.kernel->create_mutex(k_diagnostics_mutex_name);
  if (!created) return fail(platform::win32_error_text(created.error()));
  std::unique_ptr<platform::NamedMutex> mutex = std::move(created->object);
  switch (mutex->wait(platform::k_wait_forever)) {
    case platform::WaitResult::Signaled:
    // Abandoned means the previous owner ended without releasing; Windows still hands the mutex to
    // this thread, so it counts as acquired and must be released.
    case platform::WaitResult::Abandoned:
      return platform::NamedMutexGuard(std::move(mutex));
    case platform::WaitResult::Failed: {
      // The error text is read while the mutex object still exists.
      std::string error = platform::win32_error_text(mutex->last_error());
      mutex.reset();
      return fail(std::move(error));
    }
    case platform::WaitResult::Timeout:
      // Not expected from an endless wait, but reported as an error instead of being taken for
      // ownership.
      break;
  }
  mutex.reset();
  return fail("unexpected diagnostics mutex wait result: " +
              to_decimal(static_cast<std::uint64_t>(k_wait_timeout_code)));
}

Status<> write_log_record(DiagnosticsWriter& writer, Record record) {
  // Done before serialising, so the line and the ring's copy both hold valid text.
  make_valid_utf8(record);
  auto line = build_line(record, writer.max_log_bytes);
  // A record that cannot be turned into a line reaches neither the ring nor the file.
  if (!line) return fail(line.error());
  // Read now because the record is moved into the ring below.
  bool flush = record.level == Level::Error;

  // Held until the function returns, so this process's lines reach the file in ring order. Copying
  // the ring waits meanwhile, even while another process has the mutex.
  auto ring = writer.recent.lock();
  // Capacity zero needs its own branch: the trimming loop's condition would stay true and pop from
  // an empty deque.
  if (writer.recent_capacity == 0) {
    ring->clear();
  } else {
    while (ring->size() >= writer.recent_capacity) ring->pop_front();
    ring->push_back(std::move(record));
  }

  if (writer.memory_only) return {};
  auto lock = acquire_diagnostics_lock(writer.platform);
  if (!lock) return fail(lock.error());
  auto appended = append_line(writer, *line, flush);
  lock->release();
  return appended;
}

Status<> rotate_log_files(DiagnosticsWriter& writer) {
  platform::Files& files = *writer.platform.files;
  std::string first = rotated_log_path(files, writer.log_path, 1);
  std::string second = rotated_log_path(files, writer.log_path, 2);
  // The oldest file goes first, so that each rename moves into a free name. A failure returns with
  // the earlier steps done; the existence checks let the next call carry on from there.
  if (files.exists(second)) {
    if (auto deleted = files.delete_file(second); !deleted)
      return fail(file_error(deleted.error()));
  }
  if (files.exists(first)) {
    if (auto moved = files.move_file(first, second, true); !moved) {
      return fail(file_error(moved.error()));
    }
  }
  if (files.exists(writer.log_path)) {
    if (auto moved = files.move_file(writer.log_path, first, true); !moved) {
      return fail(file_error(moved.error()));
    }
  }
  return {};
}

std::vector<Record> copy_recent_records(DiagnosticsWriter& writer) {
  auto ring = writer.recent.lock();
  return std::vector<Record>(ring->begin(), ring->end());
}

}  // namespace zavo::diagnostics
