#pragma once
// The log writer of a process: appends records to the log file shared by every process of
// both programs, under the machine-wide diagnostics mutex, rotating the files before one
// would pass its size cap, and keeps this process's latest records in memory.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/guarded.h"
#include "base/result.h"
#include "diagnostics/record.h"
#include "platform/named_mutex_guard.h"
#include "platform/platform.h"

namespace zavo::platform {
class Files;
}

namespace zavo::diagnostics {

inline constexpr std::uint64_t k_max_log_bytes = 1'572'864;
inline constexpr std::size_t k_recent_capacity = 200;
inline constexpr std::string_view k_diagnostics_mutex_name = "Local\\ZAVODiagnostics-v1";

struct DiagnosticsWriter {
  DiagnosticsWriter(platform::Platform& platform, std::string log_path,
                    std::uint64_t max_log_bytes = k_max_log_bytes,
                    std::size_t recent_capacity = k_recent_capacity)
      : platform(platform),
        log_path(std::move(log_path)),
        max_log_bytes(max_log_bytes),
        recent_capacity(recent_capacity) {}
  DiagnosticsWriter(const DiagnosticsWriter&) = delete;
  DiagnosticsWriter& operator=(const DiagnosticsWriter&) = delete;

  platform::Platform& platform;  // outlives the writer
  std::string log_path;
  std::uint64_t max_log_bytes;
  std::size_t recent_capacity;
  // Oldest first. A writer that failed while holding it does not block the next one.
  Guarded<std::deque<Record>> recent;
  // A failed append could not be taken back; touched only with the named mutex held.
  bool torn_line = false;
  // Set once before the writer is installed: the log path was there but not a regular file (a
  // pipe would hold every writer, a device swallow the records), so records go to the ring only.
  bool memory_only = false;
};

// %LOCALAPPDATA%\ZAVO\logs\zavo.log; the folders are not created.
Result<std::string> log_file_path(platform::Platform& platform);
// The sibling "<name>.<n>" of the log file.
std::string rotated_log_path(platform::Files& files, std::string_view log_path, int n);
// The machine-wide diagnostics mutex, held by the calling thread.
Result<platform::NamedMutexGuard> acquire_diagnostics_lock(platform::Platform& platform);

// Appends one line for `record` to the log file, rotating first when it would not fit, and
// keeps the record in the ring (also when the file part fails, and alone for a memory-only
// writer).
Status<> write_log_record(DiagnosticsWriter& writer, Record record);
// zavo.log.2 deleted, zavo.log.1 renamed to .2, zavo.log to .1. Only with the mutex held.
Status<> rotate_log_files(DiagnosticsWriter& writer);

// A copy of the ring, oldest first.
std::vector<Record> copy_recent_records(DiagnosticsWriter& writer);

}  // namespace zavo::diagnostics
